// SPDX-License-Identifier: MIT
// End to end on bad input: tinct-scrivel in a pseudo-terminal and tinct alone, on files and
// terminals that break programs. Neither may crash, hang or let the file's bytes reach the
// terminal as control sequences, and the viewer must give the terminal back as it found it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <utf8cpp/utf8.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"
#include "scrivel/lines.hpp"
#include "terminal_output.hpp"

namespace {

namespace fs = std::filesystem;
using namespace scrivel::testing;

// Runs a table of awkward inputs through the viewer in a pseudo-terminal and through tinct with
// its output captured. An entry of kCases holds a function that makes its input; SetUp calls it in
// a fresh temporary directory, so nothing is written while the table is built, and TearDown
// removes the directory. The viewer test draws, presses keys and quits, then judges exit status,
// terminal attributes and the whole output. The tinct test judges exit status, output bytes and
// row widths. Both scan the output with foreign_control and take their time limit from the case.
enum class Action { None, ResizeWhileLoading, KeylessInput };

struct Case {
  const char* name;
  std::function<std::string(const fs::path& dir)> make;  // creates the input, gives FILE
  int tinct_status = 0;  // the exit status of tinct alone: 1 when it cannot read the file
  std::uint16_t rows = 24;
  std::uint16_t columns = 80;
  Action action = Action::None;
  bool large = false;  // seconds per run: fewer keys, longer limits
};

// Test names and failure messages show a case by its name.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first, without a byte order mark: U+4E2D becomes 2D 4E. ASCII characters leave zero
// bytes in the result, which is why it travels as std::string and not as a C string.
std::string utf16le(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// Writes `line` repeated up to `size` bytes, in large blocks.
void write_repeated(const fs::path& path, std::string_view line, std::size_t size) {
  std::string block;
  while (block.size() < (1 << 20)) block += line;
  std::ofstream out(path, std::ios::binary);
  // The last block is cut so that the file has exactly `size` bytes. For "word " a block is 209716
  // repeats, 1048580 bytes, so 50 MiB takes 49 whole blocks and a final one of 1048380 bytes.
  for (std::size_t written = 0; written < size; written += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
  }
}

// The lambda copies name and bytes, because it runs in SetUp, long after this call has returned.
auto file_with(std::string name, std::string bytes) {
  return [=](const fs::path& dir) {
    write_file(dir / name, bytes);
    return (dir / name).string();
  };
}

// The literals break after \x1b and \x9b because a hex escape takes in every hex digit that
// follows: "\x1bc" would be one escape, not ESC and c. The C1 control appears both as valid UTF-8
// (C2 9B) and as a bare 9B byte, which is not valid UTF-8.
const std::string kEscapes =
    "clipboard \x1b]52;c;cHduZWQ=\x07 title \x1b]0;pwned\x07 title2 \x1b]2;pwned\x1b\\\n"
    "clear \x1b[2J\x1b[3J home \x1b[H move \x1b[10;10H\x1b[5A up \x1b[?1049l main screen\n"
    "reset \x1b"
    "c bell \x07 c1 \xc2\x9b"
    "31m csi8 \x9b"
    "31m dcs \x1bP1$r\x1b\\ del \x7f\n"
    "colour \x1b[31mred\x1b[0m back\x08space tab\tcr\rend\n";

const std::string kCode = "int main(int argc, char** argv) { return argc > 1 ? 0 : 1; }  // ok\n";

// `line` repeated up to `size` bytes, generated in the test's directory.
auto repeated(std::string name, std::string line, std::size_t size) {
  return [=](const fs::path& dir) {
    write_repeated(dir / name, line, size);
    return (dir / name).string();
  };
}

// Copies kEscapes and kCode while it is initialised, so both must stay defined above it.
const std::vector<Case> kCases = {
    {.name = "EmptyFile", .make = file_with("empty.txt", "")},
    {.name = "Large100MB", .make = repeated("large.c", kCode, 100u << 20), .large = true},
    {.name = "OneLineOf50MB", .make = repeated("line.txt", "word ", 50u << 20), .large = true},
    {.name = "BinaryData",
     .make =
         [](const fs::path& dir) {
           std::string bytes;
           // 7919 is odd, so any 256 bytes in a row hold every byte value once; the file starts
           // 00, EF, DE. The largest product, 69999 * 7919, is about 554 million and fits an int.
           for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7919) % 256);
           write_file(dir / "data.bin", bytes);
           return (dir / "data.bin").string();
         }},
    {.name = "InvalidUtf8",
     .make = file_with("invalid.txt",
                       "ok \xff\xfe bad \xc3 cut \xe2\x82 overlong \xc0\xaf"
                       " surrogate \xed\xa0\x80 high \xf4\x90\x80\x80\n")},
    {.name = "Utf16WithBom",
     .make = file_with("bom.txt", "\xff\xfe" + utf16le(u"hello w\u00f6rld\n\u4e2d\u6587\n"))},
    {.name = "Utf16WithoutBom",
     .make = file_with("nobom.txt", utf16le(u"hello w\u00f6rld\n\u4e2d\u6587\n"))},
    {.name = "EscapeSequences", .make = file_with("escapes.txt", kEscapes)},
    {.name = "NameWithLineFeedAndEscape",
     .make = file_with("name\nwith\x1b]0;pwned\x07\x1b[2Jescape.txt", "hello\n")},
    {.name = "Directory",
     .make =
         [](const fs::path& dir) {
           fs::create_directory(dir / "folder");
           return (dir / "folder").string();
         },
     .tinct_status = 1},
    {.name = "FifoWithoutWriter",
     .make =
         [](const fs::path& dir) {
           ::mkfifo((dir / "fifo").c_str(), 0600);
           // Nobody opens the writing end, so a plain blocking open for reading would wait until
           // the time limit. The expected status stays 0.
           return (dir / "fifo").string();
         }},
    {.name = "MissingFile",
     .make = [](const fs::path& dir) { return (dir / "missing.txt").string(); },
     .tinct_status = 1},
    {.name = "UnreadableFile",
     .make = [](const fs::path& dir) -> std::string {
       // Permissions do not stop root, whom CI runs as; a read that fails does.
       if (::geteuid() == 0) return "/proc/self/mem";
       write_file(dir / "secret.txt", "hidden\n");
       // Must come after the write, which needs the permissions. TearDown can still delete the
       // file, since that depends on the directory's permissions.
       fs::permissions(dir / "secret.txt", fs::perms::none);
       return (dir / "secret.txt").string();
     },
     .tinct_status = 1},
    {.name = "Terminal1x1", .make = file_with("code.c", kCode + kCode), .rows = 1, .columns = 1},
    {.name = "TerminalOf0Rows", .make = file_with("code.c", kCode + kCode), .rows = 0},
    {.name = "ResizedWhileTinctRuns",
     .make = repeated("medium.c", kCode, 20u << 20),
     .action = Action::ResizeWhileLoading,
     .large = true},
    {.name = "InputThatFormsNoKey",
     .make = file_with("code.c", kCode),
     .action = Action::KeylessInput},
};

std::string escaped_tail(std::string_view bytes) {
  std::string out;
  // Keeps the last 300 bytes at most. The unsigned type matters: as a negative char, a byte such
  // as 0x9B would not format as \x9b.
  for (const unsigned char c : bytes.substr(bytes.size() > 300 ? bytes.size() - 300 : 0)) {
    out += (c < 0x20 || c >= 0x7F) ? fmt::format("\\x{:02x}", c) : std::string(1, char(c));
  }
  return out;
}

// Compares field by field, so a failure names the flag group that changed. Line speeds are not
// compared.
void expect_same_attributes(const termios& before, const termios& after) {
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_TRUE(std::equal(std::begin(before.c_cc), std::end(before.c_cc), std::begin(after.c_cc)));
}

// The directory of the tinct under test comes first, so a search of PATH finds it before an
// installed one.
std::string with_tinct_on_path() {
  const char* path = std::getenv("PATH");
  return "PATH=" + fs::path(TINCT).parent_path().string() + ":" + (path ? path : "/usr/bin:/bin");
}

class BadInput : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "scrivel-bad-input-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable string, which
    // afterwards holds the real path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = GetParam().make(dir_);
  }
  void TearDown() override {
    // With the error_code overload, a failed removal does not throw out of TearDown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Bounds one wait, not the whole test: every call that takes it starts with the full time.
  std::chrono::milliseconds limit() const { return GetParam().large ? 180s : 15s; }
  // The cache of the test's own, so the large files are read back from it, not the user's.
  std::string cache_dir() const { return "TINCT_CACHE_DIR=" + (dir_ / "cache").string(); }

  fs::path dir_;
  std::string file_;
};

// Sends `keys` and waits until the screen has been drawn again.
void press(PtyProcess& viewer, std::string_view keys, std::chrono::milliseconds limit) {
  // Taken before the keys are sent, so that the clear of an earlier redraw cannot satisfy the
  // wait.
  const std::size_t from = viewer.output().size();
  viewer.send(keys);
  EXPECT_TRUE(viewer.wait_for("\x1b[2J", limit, from))
      << "no redraw after " << escaped_tail(keys) << ": " << escaped_tail(viewer.output());
  viewer.settle(50ms, limit);
}

TEST_P(BadInput, ViewerGivesTheTerminalBackClean) {
  const Case& c = GetParam();
  PtyOptions options;
  options.rows = c.rows;
  options.columns = c.columns;
  options.env = {with_tinct_on_path(), cache_dir()};
  PtyProcess viewer({TINCT_SCRIVEL, file_}, options);
  if (c.action == Action::ResizeWhileLoading) {
    // The first tinct run is still going: the pager learns of these once it is done.
    for (const auto& [rows, columns] :
         {std::pair{30, 100}, std::pair{10, 40}, std::pair{40, 120}}) {
      viewer.resize(rows, columns);
      ::usleep(30'000);
    }
  }
  // A screen clear marks the first drawing; keys are sent only after it.
  ASSERT_TRUE(viewer.wait_for("\x1b[2J", limit())) << escaped_tail(viewer.output());
  viewer.settle(c.large ? 1000ms : 200ms, limit());

  // Down, PageDown, End, Home; then, where a reload is quick, the style and wrap toggles.
  for (const std::string_view key : {"j", "\x1b[6~", "\x1b[F", "\x1b[H"})
    press(viewer, key, limit());
  if (!c.large) {
    press(viewer, "n", limit());
    press(viewer, "w", limit());
  }
  if (c.action == Action::ResizeWhileLoading) {
    viewer.settle(300ms, limit());
    // Has the size of the last resize. The output drawn for earlier sizes is fed in too, but the
    // checks look at the final screen.
    VtermScreen screen(40, 120);
    screen.feed(viewer.output());
    const std::string top = screen.row(0);
    // utf8::distance throws on invalid UTF-8, so this has to stop the test first.
    ASSERT_TRUE(utf8::is_valid(top.begin(), top.end())) << escaped_tail(top);
    // A top row of 120 characters shows that the last resize was taken up; a frame laid out for 40
    // or 100 columns would be shorter.
    EXPECT_EQ(utf8::distance(top.begin(), top.end()), 120) << screen.text();
    EXPECT_FALSE(screen.row(39).empty()) << screen.text();
  }
  if (c.action == Action::KeylessInput) {
    // Ends in an unfinished ESC [. The q sent after the pause must still count as a key: taken as
    // that sequence's final byte, it would not quit the viewer, and wait_exit would run out.
    viewer.send("\x1b[999;999;999X\x1b[<99;1\xff\xfe\x80\xc3 \x1bO\x1b[1;99Z\x1b]0;t\x07\x1b[");
    viewer.settle(300ms, limit());
  }

  viewer.send("q");
  const auto status = viewer.wait_exit(limit());
  ASSERT_TRUE(status) << "still running: " << escaped_tail(viewer.output());
  EXPECT_EQ(*status, exited_with(0)) << escaped_tail(viewer.output());
  expect_same_attributes(fresh_pty_attributes(), viewer.attributes());
  // Show the cursor, leave the alternate screen, turn line wrapping on: these must be the very
  // last bytes, in this order.
  EXPECT_TRUE(viewer.output().ends_with("\x1b[?25h\x1b[?1049l\x1b[?7h"))
      << escaped_tail(viewer.output());
  // With false, even a line feed counts as foreign in the viewer's output.
  EXPECT_EQ(foreign_control(viewer.output(), false), std::nullopt);
}

TEST_P(BadInput, TinctAloneWritesOnlyTextAndColour) {
  const Case& c = GetParam();
  const std::string width = std::to_string(std::max<int>(c.columns, 1));
  struct Arguments {
    const char* style;
    const char* wrap;
  };
  std::vector<Arguments> runs = {{"full", "character"}};
  if (!c.large) runs.push_back({"header,grid,snip", "never"});
  for (const auto& [style, wrap] : runs) {
    SCOPED_TRACE(fmt::format("--style={} --wrap={}", style, wrap));
    const CapturedRun run = run_captured(
        {TINCT, fmt::format("--style={}", style), "--force-colorization", "--paging=never",
         fmt::format("--wrap={}", wrap), "--terminal-width=" + width, file_},
        {cache_dir()}, {}, true, limit());
    ASSERT_FALSE(run.timed_out);
    ASSERT_TRUE(run.status.exited) << to_string(run.status);
    EXPECT_EQ(run.status.code, c.tinct_status) << run.err;
    if (run.status.code != 0) {
      EXPECT_FALSE(run.err.empty());
    }
    // Line feeds are allowed here, as they end the rows and messages. The name in the frame is
    // scanned as well as the content, which matters for the file name holding escapes.
    EXPECT_EQ(foreign_control(run.out, true), std::nullopt);
    EXPECT_EQ(foreign_control(run.err, true), std::nullopt);
    // Without wrapping, rows may be wider than the terminal, so the width check does not apply.
    if (std::string_view(wrap) == "never") continue;
    std::size_t row_number = 0, first_too_wide = 0;
    scrivel::for_each_line(run.out, [&](std::string_view row) {
      ++row_number;
      // Rows count from 1, so 0 means none was too wide. display_width gives SIZE_MAX for a row
      // that is not UTF-8, which therefore fails here too. In Terminal1x1 a row may take one
      // column.
      if (first_too_wide == 0 && display_width(row) > std::stoul(width))
        first_too_wide = row_number;
    });
    EXPECT_EQ(first_too_wide, 0u) << "the first row wider than " << width;
  }
}

// The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Corpus, BadInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
