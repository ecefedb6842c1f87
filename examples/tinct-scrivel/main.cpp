// tinct-scrivel FILE: a file through the highlighter, in the pager.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "viewer.hpp"

int main(int argc, char** argv) {
  const auto status = tinct_scrivel::run(std::span(argv, static_cast<std::size_t>(argc)));
  if (!status) {
    fmt::print(stderr, "Error: {}\n", status.error().message);
    return EXIT_FAILURE;
  }
  return *status;
}
