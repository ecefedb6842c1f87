// SPDX-License-Identifier: MIT
// Error kinds from errno values, and the two textual forms of an error.
#include "scrivel/error.hpp"

#include <cerrno>
#include <fmt/format.h>

namespace scrivel {
namespace {

// Quotes a message so that no byte of it can act on the terminal the report lands on.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  // Taken as unsigned, bytes from 0x80 up, such as those of UTF-8 text, don't fall below 0x20 as
  // negative values and pass through unchanged.
  for (unsigned char c : text) {
    // Escaping the backslash too keeps a literal \x1b in the text, written \\x1b, distinct from an
    // escaped ESC byte, written \x1b.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string_view to_string(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return "NotFound";
    case ErrorKind::PermissionDenied: return "PermissionDenied";
    case ErrorKind::WouldBlock: return "WouldBlock";
    case ErrorKind::BrokenPipe: return "BrokenPipe";
    case ErrorKind::InvalidInput: return "InvalidInput";
    case ErrorKind::InvalidData: return "InvalidData";
    case ErrorKind::Interrupted: return "Interrupted";
    case ErrorKind::Unsupported: return "Unsupported";
    case ErrorKind::UnexpectedEof: return "UnexpectedEof";
    case ErrorKind::OutOfMemory: return "OutOfMemory";
    case ErrorKind::Other: return "Other";
  }
  // Reached only by a value outside the cases above; without a default label, compilers can warn
  // about an enumerator left out.
  return "Other";
}

// InvalidData and UnexpectedEof never come from here; an errno value not listed becomes Other.
ErrorKind error_kind_of_errno(int errno_value) {
  switch (errno_value) {
    case ENOENT: return ErrorKind::NotFound;
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    case EAGAIN: return ErrorKind::WouldBlock;
    case EPIPE: return ErrorKind::BrokenPipe;
    case EINVAL: return ErrorKind::InvalidInput;
    case EINTR: return ErrorKind::Interrupted;
    case ENOSYS:
    case ENOTSUP: return ErrorKind::Unsupported;
    case ENOMEM: return ErrorKind::OutOfMemory;
    default: return ErrorKind::Other;
  }
}

// The message stays empty because the text comes from the system category when the error is
// rendered.
Error Error::from_errno(int errno_value) {
  return Error{error_kind_of_errno(errno_value), std::error_code(errno_value, std::system_category()),
               {}};
}

// Call this straight after the failure, since any library call in between may overwrite errno.
Error Error::last_os_error() { return from_errno(errno); }

Error Error::other(std::string message) { return of_kind(ErrorKind::Other, std::move(message)); }

Error Error::of_kind(ErrorKind kind, std::string message) {
  return Error{kind, {}, std::move(message)};
}

// On Linux, ENOENT gives Os { code: 2, kind: NotFound, message: "No such file or directory" }; the
// doubled braces in the format strings print as single ones.
std::string diagnostic(const Error& error) {
  if (error.is_os_error()) {
    return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", error.os_error.value(),
                       to_string(error.kind), quoted(error.os_error.message()));
  }
  return fmt::format("Custom {{ kind: {}, error: {} }}", to_string(error.kind),
                     quoted(error.message));
}

// Holds the same fields as diagnostic(), one to a line; a line feed inside a message comes out as
// \x0a, so it can't add lines.
std::string render_multiline(const Error& error) {
  if (error.is_os_error()) {
    return fmt::format("Os {{\n    code: {},\n    kind: {},\n    message: {},\n}}",
                       error.os_error.value(), to_string(error.kind),
                       quoted(error.os_error.message()));
  }
  return fmt::format("Custom {{\n    kind: {},\n    error: {},\n}}", to_string(error.kind),
                     quoted(error.message));
}

}  // namespace scrivel
