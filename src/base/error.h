// Errors as values.
//
// Every operation that can fail returns `base::Result<T>`: the value, or an
// `Error` whose message is already the final text the user reads. Layers that
// add context wrap the inner message ("could not read page: " + inner).
// Nothing is thrown across module boundaries.
//
// Use only the common subset of std::expected (operator bool, has_value,
// value, error, operator*, operator->) and build failures with `base::Fail`:
// fuzz builds with clang 14 lack <expected> and use the small stand-in below
// (`base::fallback`, compiled and tested everywhere).
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#if defined(__cpp_lib_expected) || (__has_include(<expected>) && defined(__GNUC__) && !defined(__clang__))
#include <expected>
#endif

namespace base {

// What kind of failure an error is, for callers that act on it (the end of
// input ends a loop quietly, a cancelled wait is no failure of its own). The
// user only ever reads the message.
enum class ErrorKind {
  Other,
  EndOfInput,  // the input has no more bytes
  Cancelled,   // a wait was given up on request
  System,      // a system call failed; Errno() tells which error
  Notice,      // ends the run with status 1, the message on standard output
};

// A failure with its final message text.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Other, int errnum = 0)
      : message_(std::move(message)), kind_(kind), errno_(errnum) {}

  const std::string& Message() const { return message_; }
  ErrorKind Kind() const { return kind_; }
  // The system error number of a System error; 0 otherwise.
  int Errno() const { return errno_; }

  // Returns a new error whose message is prefix + this message; the kind
  // stays.
  Error Wrap(std::string_view prefix) const {
    return Error(std::string(prefix) + message_, kind_, errno_);
  }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::Other;
  int errno_ = 0;
};

// A stand-in for std::expected<T, Error>, for compilers whose standard
// library does not offer it (base::Result is this one there). It holds any
// movable T, with or without a default constructor.
namespace fallback {

struct Unexpected {
  explicit Unexpected(Error e) : err(std::move(e)) {}
  const Error& error() const { return err; }
  Error err;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result() requires std::is_default_constructible_v<T> : value_(std::in_place) {}
  // From anything a T is made of, but not from a result or a failure.
  template <class U = T,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<U>, Result> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, Unexpected> &&
                                     std::is_constructible_v<T, U>>>
  Result(U&& v) : value_(std::in_place, std::forward<U>(v)) {}  // NOLINT
  Result(Unexpected u) : error_(std::move(u.err)) {}            // NOLINT
  explicit operator bool() const { return value_.has_value(); }
  bool has_value() const { return value_.has_value(); }
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Unexpected u) : ok_(false), error_(std::move(u.err)) {}  // NOLINT
  explicit operator bool() const { return ok_; }
  bool has_value() const { return ok_; }
  void value() const {}
  const Error& error() const { return error_; }

 private:
  bool ok_ = true;
  Error error_;
};

}  // namespace fallback

#if defined(__cpp_lib_expected)

// std::expected itself does not warn when a result is dropped; this does.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}  // NOLINT
};
using Unexpected = std::unexpected<Error>;

#else

using fallback::Result;
using fallback::Unexpected;

#endif

// A result that carries no value.
using Status = Result<void>;

// Makes a failure from a final message.
inline Unexpected Fail(std::string message) { return Unexpected(Error(std::move(message))); }
inline Unexpected Fail(Error error) { return Unexpected(std::move(error)); }

// The operating system's description of errnum as the C locale spells it,
// first letter lower-cased ("no such file or directory"), whatever the
// user's locale.
std::string SysMessage(int errnum);

// An error holding SysMessage(errnum), of kind System.
Error SysError(int errnum);

// The end-of-input error ("EOF") and a cancelled wait ("cancelled").
Error EndOfInput();
Error Cancelled();
inline bool IsEndOfInput(const Error& e) { return e.Kind() == ErrorKind::EndOfInput; }
inline bool IsCancelled(const Error& e) { return e.Kind() == ErrorKind::Cancelled; }

// An error told to the user as a message rather than reported as a failure:
// it ends the run with status 1, its text on standard output. Callers pass it
// on unwrapped.
inline Error Notice(std::string message) { return Error(std::move(message), ErrorKind::Notice); }
inline bool IsNotice(const Error& e) { return e.Kind() == ErrorKind::Notice; }

}  // namespace base
