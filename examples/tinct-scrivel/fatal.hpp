// SPDX-License-Identifier: MIT
// The viewer's one way to stop on a condition it cannot go on from.
#pragma once

#include <expected>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <utility>

#include "scrivel/error.hpp"

namespace tinct_scrivel {

inline constexpr int kFatalExitStatus = 101;

// The message for an operation that had to succeed and did not.
inline constexpr std::string_view kMustSucceed = "an operation that had to succeed failed";

// Gives the terminal back if the pager has it, writes "fatal: " and the message (and ": " and
// the error's diagnostic form) with the source position to standard error, and exits with
// status 101.
[[noreturn]] void fatal_stop(std::string_view message,
                             std::source_location where = std::source_location::current());
[[noreturn]] void fatal_stop(std::string_view message, const scrivel::Error& error,
                             std::source_location where = std::source_location::current());

// The value of `result`, or a fatal stop on its error.
template <class T>
T must(std::expected<T, scrivel::Error> result, std::string_view message = kMustSucceed,
       std::source_location where = std::source_location::current()) {
  if (!result) fatal_stop(message, result.error(), where);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace tinct_scrivel
