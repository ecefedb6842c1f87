// SPDX-License-Identifier: MIT
// The pager program on regular files paged in place: the pager reads them as it shows them, a
// file of gigabytes shows its end at once, and `&` reads the file itself and gives it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "program_in_pty.hpp"

namespace scrivel_program::testing {
namespace {

using scrivel::testing::exited_with;

// The stream is a temporary, so the bytes are flushed and the file closed by the end of the
// statement, before the test looks at the screen.
void append_to(const std::string& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

// A key or keys typed, and the screen they should bring.
struct Step {
  const char* name;
  std::string keys;
  // Only the rows listed are compared, so a short list says nothing of the rows below it. An empty
  // string demands an empty row.
  std::vector<std::string> rows;  // from the top
  std::string bottom_row;
};

// The steps share one running program, so each starts from the screen the one before it left, and
// their order matters. A failed step doesn't stop the later ones, which may then fail because of
// it.
void run_steps(Program& program, std::span<const Step> steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    program.send(step.keys);
    EXPECT_TRUE(program.wait_screen([&](const VtermScreen& screen) {
      auto rows = screen.rows();
      // std::equal takes its length from the step's rows alone, so the screen's rows are padded to
      // ten to keep it from reading past their end.
      rows.resize(std::max<std::size_t>(rows.size(), 10));
      return screen.row(9) == step.bottom_row &&
             std::equal(step.rows.begin(), step.rows.end(), rows.begin());
    })) << program.screen()->text();
  }
}

TEST(FileInPty, AFileIsPagedWhereItLies) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(100));
  Program program({.args = {"a.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_rows({"line 1", "line 2"})) << program.screen()->text();
  const Step steps[] = {
      {"the position", "=", {"line 1"}, "lines 1-9 of 100 (9%)"},
      {"G: the last page", "G", {"line 92"}, "(END)"},
      {"a search wraps round", "/line 3\r", {"line 3"}, "Search wrapped to the top"},
      {"n: the next match", "n", {"line 30"}, "a.txt"},
      {"an absent pattern", "/absent\r", {"line 30"}, "Pattern not found: absent"},
      {"g with a count", "50g", {"line 50"}, "a.txt"},
      {"the position there, with the count of the pattern in force",
       "=",
       {"line 50"},
       "lines 50-58 of 100 (58%), no matches"},
  };
  run_steps(program, steps);
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

// A file of 2 GiB, nearly all a hole (no disk cost): its first page and its end show at once,
// which a pager that read it through first could not do within the waits.
TEST(FileInPty, TheEndOfASparseFileOfTwoGigabytes) {
  ScratchDir dir;
  const std::string file = dir.write("sparse.bin", "head 1\nhead 2\n");
  // 2ull keeps the shift out of int, where 2 << 30 would overflow. The size becomes 2147483648
  // bytes, and the 15 appended below make the 2147483663 of the position message.
  std::filesystem::resize_file(file, 2ull << 30);
  // The leading line feed ends the hole, which is one huge line of NUL bytes, so that "tail 1"
  // starts a line of its own.
  append_to(file, "\ntail 1\ntail 2\n");
  Program program({.args = {"-S", "sparse.bin"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_rows({"head 1", "head 2"})) << program.screen()->text();
  program.send("G");
  // The file has only five lines, so G leaves "head 1" on top. The hole's line takes row 2 alone,
  // which puts the tails on rows 3 and 4.
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(0) == "head 1" && screen.row(3) == "tail 1" && screen.row(4) == "tail 2";
  })) << program.screen()->text();
  program.send("=");
  EXPECT_TRUE(program.wait_row(9, "byte 2147483663 of 2147483663 (100%)"))
      << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(FileInPty, AFilterReadsTheFileAndAmpersandAloneGivesItBackAtTheLineOnTop) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(200));
  Program program({.args = {"-N", "a.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(0, "      1 line 1")) << program.screen()->text();
  const Step steps[] = {
      {"&0$: every tenth line, with its own number",
       "&0$\r",
       {"     10 line 10", "     20 line 20"},
       "a.txt"},
      {"down two in the filtered lines", "jj", {"     30 line 30", "     40 line 40"}, "a.txt"},
      {"& alone: the file again, line 30 on top",
       "&\r",
       {"     30 line 30", "     31 line 31"},
       "a.txt"},
      {"where the pager pages it", "=", {"     30 line 30"}, "lines 30-38 of 200 (19%)"},
      {"a filter that shows nothing", "&absent\r", {""}, "(END)"},
      {"& alone from there: the file where it was before that filter",
       "&\r",
       {"     30 line 30"},
       "a.txt"},
  };
  run_steps(program, steps);
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(FileInPty, SeveralFilesKeepTheirPlacesAndTheirLayout) {
  ScratchDir dir;
  dir.write("a.txt", numbered_lines(100));
  dir.write("b.txt", "bee 1\nbee 2\nbee 3\n");
  Program program({.args = {"+40", "a.txt", "b.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(0, "line 40")) << program.screen()->text();
  // The place belongs to each file, while -N and the filter hold for both. No line of b holds a 5,
  // so b is empty under the filter, and lifting the filter in a lifts it in b as well.
  const Step steps[] = {
      {"down one", "j", {"line 41"}, "a.txt (file 1 of 2)"},
      {":n to b", ":n", {"bee 1", "bee 2", "bee 3", ""}, "b.txt (file 2 of 2) (END)"},
      {"-N in b", "-N", {"      1 bee 1"}, "b.txt (file 2 of 2) (END)"},
      {":p back to a, where it was, numbered too",
       ":p",
       {"     41 line 41"},
       "a.txt (file 1 of 2)"},
      {"a filter in a", "&5\r", {"      5 line 5", "     15 line 15"}, "a.txt (file 1 of 2)"},
      {"] to b: the filter holds there too", "]", {""}, "b.txt (file 2 of 2) (END)"},
      {"[ back to a, filtered still", "[", {"      5 line 5"}, "a.txt (file 1 of 2)"},
      {"& alone: a paged again",
       "&\r",
       {"      5 line 5", "      6 line 6"},
       "a.txt (file 1 of 2)"},
      {"] to b, paged too", "]", {"      1 bee 1"}, "b.txt (file 2 of 2) (END)"},
  };
  run_steps(program, steps);
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

TEST(FileInPty, AFollowedFileGrowsAndIsTruncated) {
  ScratchDir dir;
  const std::string file = dir.write("log.txt", numbered_lines(30));
  Program program({.args = {"+F", "log.txt"}, .working_directory = dir.dir()});
  ASSERT_TRUE(program.wait_row(8, "line 30")) << program.screen()->text();
  append_to(file, "line 31\n");
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(8) == "line 31" && screen.row(0) == "line 23";
  })) << program.screen()->text();
  // The new content is far shorter than the old, so the file shrinks. The wait above makes sure
  // the growth was shown first.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "new 1\nnew 2\n";
  EXPECT_TRUE(program.wait_screen([](const VtermScreen& screen) {
    return screen.row(0) == "new 1" && screen.row(1) == "new 2" && screen.row(2).empty() &&
           screen.row(9) == "File truncated";
  })) << program.screen()->text();
  // Appended only once the truncation is on the screen, this shows that the program still follows
  // the file afterwards.
  append_to(file, "new 3\n");
  EXPECT_TRUE(program.wait_row(2, "new 3")) << program.screen()->text();
  program.send("q");
  EXPECT_EQ(program.pty().wait_exit(), exited_with(0));
}

}  // namespace
}  // namespace scrivel_program::testing
