// Settings from environment variables.
//
// Each field of a record is read from PREFIX_FIELD, both upper-cased
// (prefix "vesk", field "LineSize": VESK_LINESIZE). A variable that is set,
// even to the empty text, is converted to the field's type; an unset one
// gives the field's default when it has one and leaves it alone otherwise.
// Fields are read in order and the first failing conversion is the error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"

namespace envconf {

// One field of a settings record: its name, where the value goes, and the
// default (in the variable's own syntax) for an unset variable.
struct Field {
  std::string_view name;
  std::variant<std::int64_t*, bool*, std::string*> target;
  std::optional<std::string_view> def = std::nullopt;
};

// Looks a variable up: its value, or none when it is not set.
using Lookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment.
std::optional<std::string> GetEnv(const std::string& name);

// Fills the fields from the environment.
base::Status Process(std::string_view prefix, std::span<const Field> fields,
                     const Lookup& lookup = GetEnv);

// Integer syntax: optional sign, then decimal digits, or digits after
// "0x"/"0X", "0b"/"0B", "0o"/"0O" or a leading "0" (octal); single
// underscores may separate digits (and a base prefix from a digit). The
// error is "invalid syntax" or "value out of range".
base::Result<std::int64_t> ParseInt(std::string_view text);

// "1", "t", "T", "TRUE", "true", "True" and "0", "f", "F", "FALSE",
// "false", "False"; anything else is "invalid syntax".
base::Result<bool> ParseBool(std::string_view text);

}  // namespace envconf
