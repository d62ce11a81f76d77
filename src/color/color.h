// Colour text: wraps a text in one SGR group, "\x1b[<attr>m" text "\x1b[0m".
//
// Whether colour is written at all is decided once per process, at the first
// call of Enabled(): never when TERM is "dumb", when standard output is not
// a terminal, or when NO_COLOR is set to a non-empty value. The rule removes
// colour groups only; screen-control sequences are written by their callers
// regardless.
#pragma once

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
inline constexpr int kBrightBlue = 94;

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
