// SPDX-License-Identifier: MIT
// The pager program's inputs: files and standard input, copied through unchanged, and what is said
// when one fails.
#pragma once

#include <string>
#include <string_view>

#include "scrivel/error.hpp"

namespace scrivel_program {

// The name that stands for standard input, on the command line and in the list of inputs.
inline constexpr std::string_view kStandardInput = "-";

// What stopped a copy: the input (the next one may still be copied) or the output.
struct CopyError {
  bool output = false;
  scrivel::Error error;
};

// Copies the named input to `out` unchanged, through a buffer of bounded size.
std::expected<void, CopyError> copy_input(const std::string& name, int out);

// "scrivel: NAME: No such file or directory", the name as `printable_name` shows it, with its
// line feed.
std::string input_error_line(std::string_view name, const scrivel::Error& error);

}  // namespace scrivel_program
