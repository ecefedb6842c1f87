// SPDX-License-Identifier: MIT
// The loader with tinct's row map and a copy of FILE, against a fake tinct: the content in the
// file's lines when the map fits the output, rows when it does not, and the copy in every run.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "loader.hpp"
#include "loader_fixture.hpp"

namespace tinct_scrivel {
namespace {

using scrivel::PagerHandle;
using testing::Lines;
using testing::LoaderTest;
using testing::stored;

// With a row map that fits the output, the content goes in as the file's lines, each row's
// gutter its prefix, and the place is the pager's to keep: the loader leaves the scroll position
// at 0. A map that does not fit is no map: rows, and the position kept as a row.
TEST_F(LoaderTest, LaysTheContentOutInTheFilesLinesWhenTheRowMapFitsTheOutput) {
  fakes.set_output("tinct", "rule\nname\nrule\n  1 | one\n  2 | two\n    | wrapped\nrule\n");
  const struct {
    const char* name;
    std::string map;
    bool in_lines;
  } cases[] = {
      {"a map that fits", "0 0\n0 0\n0 0\n1 6\n2 6\n2 6\n0 0\n", true},
      {"a map a record short", "0 0\n0 0\n0 0\n1 6\n2 6\n0 0\n", false},
      {"a map of no lines", "0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.set_map("tinct", c.map);
    PagerHandle handle;
    handle.set_scroll_position(2);
    load(handle, Loader{config, file});
    EXPECT_EQ(stored(handle.buffer), (Lines{"  1 | one", "  2 | two", "    | wrapped"}));
    EXPECT_EQ(handle.in_lines(), c.in_lines);
    EXPECT_EQ(handle.line_count(), c.in_lines ? 2u : 3u);
    EXPECT_EQ(handle.scroll_position(), c.in_lines ? 0u : 2u);
    if (c.in_lines) {
      handle.set_scroll_position(2);
      EXPECT_EQ(handle.top_place(), (scrivel::Place{1, 3}));
    }
  }
}

// A copy of FILE is handed to tinct as TINCT_INPUT_FD, and tinct reads it from its start on
// every run.
TEST_F(LoaderTest, HandsTheCopyOfFileToEveryRun) {
  const int copy = ::memfd_create("copy", MFD_CLOEXEC);
  ASSERT_GE(copy, 0);
  ASSERT_EQ(::write(copy, "the copy\n", 9), 9);
  for (int run = 0; run < 2; ++run) {
    PagerHandle handle;
    load(handle, Loader{config, file, copy});
    EXPECT_EQ(fakes.handed("tinct").second, std::to_string(copy));
    EXPECT_EQ(fakes.input_read("tinct"), "the copy\n");
    EXPECT_EQ(fakes.runs("tinct").back().back(), file);
  }
  ::close(copy);
}

}  // namespace
}  // namespace tinct_scrivel
