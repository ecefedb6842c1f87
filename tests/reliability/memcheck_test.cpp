// SPDX-License-Identifier: MIT
// Valgrind memcheck over tinct-scrivel with the real tinct, and over tinct alone: no invalid
// access and no leak on a whole session of opening, scrolling, toggling, resizing and quitting.
// Helgrind over tinct on several threads: no data race.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty.hpp"

namespace {

namespace fs = std::filesystem;
using namespace scrivel::testing;

std::vector<std::string> memcheck(const fs::path& log) {
  return {VALGRIND,
          "--error-exitcode=99",
          "--leak-check=full",
          "--show-leak-kinds=definite,indirect,possible",
          "--errors-for-leak-kinds=definite,indirect,possible",
          "--suppressions=" MEMCHECK_SUPPRESSIONS,
          "--log-file=" + log.string()};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Memcheck : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "scrivel-memcheck-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = dir_ / "sample.cpp";
    log_ = dir_ / "memcheck.log";
    std::ofstream source(file_);
    for (int i = 0; i < 200; ++i) {
      source << "static int f" << i << "(int x) { return x * " << i
             << "; }  // a comment long enough to wrap at forty columns, \"and a string\"\n";
    }
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
  fs::path file_;  // a C++ file whose lines wrap at 40 columns
  fs::path log_;   // valgrind's report
};

TEST_F(Memcheck, ViewerSession) {
  auto argv = memcheck(log_);
  argv.insert(argv.end(), {TINCT_SCRIVEL, file_.string()});
  const char* path = std::getenv("PATH");
  PtyOptions options;
  options.env = {"PATH=" + fs::path(TINCT).parent_path().string() + ":" + (path ? path : ""),
                 "TINCT_CACHE=off"};
  PtyProcess viewer(argv, options);
  ASSERT_TRUE(viewer.wait_for("\x1b[2J", 60s)) << read_file(log_);
  viewer.settle(200ms, 10s);

  // Down, PageDown, the style toggle, the wrap toggle; each is drawn before the next.
  for (const std::string_view key : {"j", "\x1b[6~", "n", "w"}) {
    const std::size_t from = viewer.output().size();
    viewer.send(key);
    EXPECT_TRUE(viewer.wait_for("\x1b[2J", 30s, from)) << "no redraw after " << key;
    viewer.settle(100ms, 10s);
  }
  const std::size_t from = viewer.output().size();
  viewer.resize(30, 40);
  EXPECT_TRUE(viewer.wait_for("\x1b[2J", 30s, from)) << "no redraw after the resize";
  viewer.settle(100ms, 10s);

  viewer.send("q");
  const auto status = viewer.wait_exit(60s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ(*status, exited_with(0)) << read_file(log_);
}

TEST_F(Memcheck, TinctRun) {
  for (const char* wrap : {"character", "never"}) {
    SCOPED_TRACE(wrap);
    auto argv = memcheck(log_);
    argv.insert(argv.end(), {TINCT, "--style=full", "--force-colorization", "--paging=never",
                             std::string("--wrap=") + wrap, "--terminal-width=40", file_.string()});
    // Code that PCRE compiles at run time reads whole vectors past the end of a string, which
    // memcheck cannot tell from a fault; without the JIT, Qt interprets the same expressions.
    // The first run highlights and stores the file, the second prints it from the cache.
    const std::string cache = "TINCT_CACHE_DIR=" + (file_.parent_path() / "cache").string();
    const CapturedRun run = run_captured(argv, {"QT_ENABLE_REGEXP_JIT=0", cache}, {}, true, 120s);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, exited_with(0)) << read_file(log_);
  }
}

// A file cut into chunks for four threads: every worker has a syntax repository of its own,
// so nothing of the library is shared, and the chunks are handed over under locks.
TEST_F(Memcheck, TinctOnSeveralThreadsHasNoRace) {
  {
    std::ofstream source(file_);
    for (int i = 0; i < 4000; ++i) {
      source << "/* block " << i << " */ static const char* s" << i << " = \"text " << i
             << "\"; int f" << i << "(int x) { return x + " << i << "; }\n";
      if (i % 500 == 0) source << "/* a comment\n   over two lines */\n";
    }
  }
  const std::vector<std::string> argv = {VALGRIND,
                                         "--tool=helgrind",
                                         "--error-exitcode=99",
                                         "--suppressions=" HELGRIND_SUPPRESSIONS,
                                         "--log-file=" + log_.string(),
                                         TINCT,
                                         "--jobs=4",
                                         "--no-cache",
                                         "--force-colorization",
                                         file_.string()};
  const CapturedRun run = run_captured(argv, {"QT_ENABLE_REGEXP_JIT=0"}, {}, true, 300s);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, exited_with(0)) << read_file(log_);
}

}  // namespace
