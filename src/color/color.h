// SGR, in one place: the attribute numbers, the encoding of a group's
// opener, colour text (a text in one SGR group, "\x1b[<attr>m" text
// "\x1b[0m"), and the no-colour rule.
//
// Whether colour is written at all is decided once per process, at the first
// call of Enabled(): never when TERM is "dumb", when standard output is not
// a terminal, or when NO_COLOR is set to a non-empty value. The rule removes
// colour groups only; screen-control sequences are written by their callers
// regardless.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace color {

// SGR attribute numbers used across vesk.
inline constexpr int kBold = 1;
inline constexpr int kFaint = 2;
inline constexpr int kUnderline = 4;
inline constexpr int kBlink = 6;
inline constexpr int kRed = 31;
inline constexpr int kGreen = 32;
inline constexpr int kYellow = 33;
inline constexpr int kCyan = 36;
inline constexpr int kWhite = 37;
// The terminal's own foreground colour.
inline constexpr int kDefaultColor = 39;
inline constexpr int kBrightBlue = 94;

// The group's end: every attribute reset.
inline constexpr std::string_view kReset = "\x1b[0m";

// Appends a group's opener: "\x1b[", the parameters joined by ";", "m"
// ("\x1b[m" for none). With resetFirst a 0 comes before them, so that the
// group starts from no attributes.
void AppendOpener(std::string& out, std::span<const std::int64_t> params, bool resetFirst = false);

// text in one group of the parameters, then kReset, whatever the rule says.
std::string Group(std::string_view text, std::initializer_list<std::int64_t> params);

// The rule for output to fd, decided now: no colour when TERM is "dumb",
// when fd is not a terminal, or when NO_COLOR is set to a non-empty value.
bool RuleFor(int fd);

// Whether colour groups are written to standard output; the rule, fixed at
// the first call.
bool Enabled();

// Fixes the outcome of Enabled() instead of the rule; for tests and
// benchmarks, whose standard output is rarely a terminal.
void SetEnabledForTesting(bool enabled);

// text in one colour group, or text alone when colour is off.
std::string Wrap(std::string_view text, int attr);

}  // namespace color
