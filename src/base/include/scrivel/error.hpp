// SPDX-License-Identifier: MIT
// I/O errors as values: what the terminal and process layers return instead of throwing.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace scrivel {

// The broad class of an error, so callers can tell "not found" from "permission denied"
// without comparing numbers.
enum class ErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  WouldBlock,
  BrokenPipe,
  InvalidInput,
  InvalidData,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  Other,
};

std::string_view to_string(ErrorKind kind);
ErrorKind error_kind_of_errno(int errno_value);

// Either an operating-system error (its errno in `os_error`) or one of our own (its text in
// `message`), always with its kind.
struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::error_code os_error;  // empty for an error of our own
  std::string message;       // empty for an operating-system error

  static Error from_errno(int errno_value);
  static Error last_os_error();  // from the current errno
  static Error other(std::string message);
  static Error of_kind(ErrorKind kind, std::string message);

  bool is_os_error() const { return static_cast<bool>(os_error); }
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }
inline std::unexpected<Error> fail_errno() { return std::unexpected(Error::last_os_error()); }

// One line: `Os { code: 2, kind: NotFound, message: "No such file or directory" }` or
// `Custom { kind: Other, error: "..." }`. Used after ": " in fatal-stop reports.
std::string diagnostic(const Error& error);

// The same items, one per indented line, closed by "}" (no final line feed).
std::string render_multiline(const Error& error);

}  // namespace scrivel
