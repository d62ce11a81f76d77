// Keys by the names a person reads them by (tmux's names), so that tables
// of keys in tests say which key they mean.
#pragma once

#include <string>
#include <vector>

#include "base/utf8.h"
#include "term/keys.h"

namespace testing_keys {

// "a", "é" for characters; "Enter", "Tab", "C-c" for control bytes; "Up",
// "BSpace", "Escape" for the other kinds.
inline std::string KeyName(const term::Key& k) {
  using term::KeyKind;
  switch (k.kind) {
    case KeyKind::Char: {
      std::string s;
      base::AppendRune(s, k.cp);
      return s;
    }
    case KeyKind::Control:
      if (k.cp == U'\r') return "Enter";
      if (k.cp == U'\t') return "Tab";
      return std::string("C-") + static_cast<char>((k.cp & 0x1F) == 0 ? '@' : 'a' + (k.cp & 0x1F) - 1);
    case KeyKind::Backspace: return "BSpace";
    case KeyKind::Up: return "Up";
    case KeyKind::Down: return "Down";
    case KeyKind::Left: return "Left";
    case KeyKind::Right: return "Right";
    case KeyKind::Home: return "Home";
    case KeyKind::End: return "End";
    case KeyKind::Delete: return "DC";
    case KeyKind::ShiftTab: return "BTab";
    case KeyKind::Escape: return "Escape";
    case KeyKind::PasteStart: return "PasteStart";
    case KeyKind::PasteEnd: return "PasteEnd";
    case KeyKind::Ignored: return "Ignored";
  }
  return "?";
}

// The key a name gives (the inverse of KeyName).
inline term::Key KeyNamed(const std::string& name) {
  using term::KeyKind;
  static const std::vector<std::pair<std::string, term::Key>> named = {
      {"Enter", term::CtrlKey('M')},        {"Tab", term::CtrlKey('I')},
      {"BSpace", term::NamedKey(KeyKind::Backspace)}, {"Up", term::NamedKey(KeyKind::Up)},
      {"Down", term::NamedKey(KeyKind::Down)}, {"Left", term::NamedKey(KeyKind::Left)},
      {"Right", term::NamedKey(KeyKind::Right)}, {"Home", term::NamedKey(KeyKind::Home)},
      {"End", term::NamedKey(KeyKind::End)},   {"DC", term::NamedKey(KeyKind::Delete)},
      {"BTab", term::NamedKey(KeyKind::ShiftTab)}, {"Escape", term::NamedKey(KeyKind::Escape)},
  };
  for (const auto& [n, k] : named) {
    if (n == name) return k;
  }
  if (name.size() == 3 && name.starts_with("C-")) return term::CtrlKey(name[2]);
  return term::CharKey(base::DecodeRune(name).cp);
}

}  // namespace testing_keys
