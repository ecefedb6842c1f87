// SPDX-License-Identifier: MIT
// Running the real tinct binary for tests, and scratch files to run it on.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pty.hpp"

namespace tinct::testing {

using scrivel::testing::CapturedRun;
using scrivel::testing::EnvChanges;
using Args = std::vector<std::string>;

// The path of the tinct binary under test.
std::string tinct_binary();

// Runs tinct with `args` and standard input `input`, through pipes, with --decorations=always
// first (a later --decorations in `args` decides). The variables that change its layout or
// colours are unset first, so nothing of the suite's own terminal leaks in, and
// the cache is off (TINCT_CACHE=off) unless `env` turns it on.
CapturedRun run_tinct(const Args& args, const EnvChanges& env = {}, std::string_view input = {});

// The output rows, without their line feeds.
std::vector<std::string> rows_of(std::string_view out);

// `text` with every SGR sequence removed.
std::string without_sgr(std::string_view text);

// The display width of a row of plain text (no escape sequences), as a terminal counts it.
unsigned display_width(std::string_view row);

// A directory of files for one test, removed with it.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Writes `bytes` to the file `name` and returns its path.
  std::string write(const std::string& name, std::string_view bytes) const;
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

}  // namespace tinct::testing
