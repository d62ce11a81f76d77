#include "pages/keypress.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/utf8.h"

namespace pages {

namespace {

constexpr std::array<std::string_view, 9> kModifiers = {"Ctrl", "Alt",    "Shift", "Super", "Meta",
                                                        "Cmd",  "Option", "Win",   "Fn"};

constexpr std::array<std::string_view, 24> kNamed = {
    "Esc",      "Escape",     "Enter",     "Return",     "Tab",       "Space",
    "Backspace", "Delete",    "Del",       "Insert",     "Home",      "End",
    "PageUp",   "PageDown",   "Up",        "Down",       "Left",      "Right",
    "ArrowUp",  "ArrowDown",  "ArrowLeft", "ArrowRight", "CapsLock",  "PrintScreen"};

// The longest name and placeholder a key may hold: looking for a key costs
// a bounded time wherever a "<" stands.
constexpr std::size_t kLongestName = 11;
constexpr std::size_t kLongestPlaceholder = 64;

bool isOneOf(std::string_view word, std::span<const std::string_view> names) {
  return std::ranges::find(names, word) != names.end();
}

// A modifier as the pages write it, or in capitals ("CTRL").
bool isModifier(std::string_view word) {
  for (std::string_view m : kModifiers) {
    if (word.size() != m.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < m.size() && same; ++i) {
      same = word[i] == m[i] || word[i] == (m[i] & ~0x20);
    }
    if (same) return true;
  }
  return false;
}

bool isFunctionKey(std::string_view w) {
  if (w.size() < 2 || w.size() > 3 || w[0] != 'F') return false;
  int n = 0;
  for (char c : w.substr(1)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return w[1] != '0' && n >= 1 && n <= 24;
}

struct Key {
  std::size_t end = 0;  // just past its ">"; 0: no key at the place
  bool named = false;   // a named key, or any key with modifiers
};

// The key that starts at s[at], which is "<".
Key keyAt(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  bool modified = false;
  // Modifiers, each with one blank after it.
  while (true) {
    const std::size_t blank = s.substr(0, i + kLongestName + 1).find(' ', i);
    if (blank == std::string_view::npos) break;
    const std::string_view word = s.substr(i, blank - i);
    if (!isModifier(word)) break;
    modified = true;
    i = blank + 1;
  }
  if (i >= s.size()) return {};
  // A placeholder: up to its "}}".
  if (s.substr(i).starts_with("{{")) {
    const std::size_t close = s.substr(0, i + kLongestPlaceholder).find("}}", i + 2);
    if (close == std::string_view::npos || close + 2 >= s.size() || s[close + 2] != '>') return {};
    // "<{{email}}>" in a command is an address: only with a modifier is
    // it a key wherever it stands.
    return {close + 3, modified};
  }
  // One character: "<q>", "<?>", "<>>".
  const base::Rune r = base::DecodeRune(s, i);
  const std::size_t len = r.len == 0 ? 1 : r.len;
  if (r.valid && r.cp != ' ' && i + len < s.size() && s[i + len] == '>') {
    return {i + len + 1, modified};
  }
  const std::size_t close = s.substr(0, i + kLongestName + 1).find('>', i);
  if (close == std::string_view::npos) return {};
  const std::string_view name = s.substr(i, close - i);
  if (isOneOf(name, kNamed) || isFunctionKey(name)) return {close + 1, true};
  return {};
}

}  // namespace

bool IsKeyPress(std::string_view command) {
  while (!command.empty() && (command.front() == ' ' || command.front() == '\t')) {
    command.remove_prefix(1);
  }
  const std::string_view first = command.starts_with("{{<") ? command.substr(2) : command;
  if (first.starts_with('<') && keyAt(first, 0).end != 0) return true;
  for (std::size_t at = command.find('<'); at != std::string_view::npos;
       at = command.find('<', at + 1)) {
    if (keyAt(command, at).named) return true;
  }
  return false;
}

}  // namespace pages
