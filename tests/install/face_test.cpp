// SPDX-License-Identifier: MIT
// The library's face as installed: the public headers, each whole on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "pty.hpp"

namespace scrivel::testing {
namespace {

const std::string kPrefix = INSTALL_WORK "/prefix";

TEST(InstalledHeaders, AreThePublicOnesAndEachCompilesOnItsOwn) {
  const std::set<std::string> expected = {"error.hpp",      "events.hpp", "growing_mapping.hpp",
                                          "line_store.hpp", "lines.hpp",  "pager.hpp",
                                          "terminal.hpp"};
  std::set<std::string> installed;
  for (const auto& entry : std::filesystem::directory_iterator(kPrefix + "/include/scrivel")) {
    installed.insert(entry.path().filename().string());
  }
  EXPECT_EQ(installed, expected);
  for (const auto& header : installed) {
    SCOPED_TRACE(header);
    const auto compiled = run_captured({"g++", "-std=c++23", "-fsyntax-only", "-Wall", "-Wextra",
                                        "-Werror", "-I", kPrefix + "/include", "-x", "c++",
                                        "-include", "scrivel/" + header, "/dev/null"});
    EXPECT_EQ(compiled.status, exited_with(0)) << compiled.err;
  }
}

}  // namespace
}  // namespace scrivel::testing
