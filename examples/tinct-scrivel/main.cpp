// SPDX-License-Identifier: MIT
// tinct-scrivel FILE: a file through the highlighter, in the pager.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "viewer.hpp"

int main(int argc, char** argv) {
  const auto status = tinct_scrivel::run(std::span(argv, static_cast<std::size_t>(argc)));
  if (!status) {
    // Through stdio, which reports a standard error that cannot be written instead of throwing
    // like fmt::print: the exit status tells all the same.
    std::fputs(fmt::format("Error: {}\n", status.error().message).c_str(), stderr);
    return EXIT_FAILURE;
  }
  return *status;
}
