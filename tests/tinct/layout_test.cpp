// SPDX-License-Identifier: MIT
// What tinct lays out for a width: frames, gutter, wrapping, line ranges, empty and binary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file_printer.hpp"
#include "tinct_run.hpp"

namespace tinct::testing {
namespace {

// Most of these tests run the tinct program on bytes given as standard input and compare the rows
// it prints, with the width fixed by an option so that expected frames can be written out
// literally. The tests named Pieces call the printer directly instead: decoded text and highlight
// runs go into a FilePrinter, print is called for successive pieces, and finish then tells whether
// it all succeeded. Their results are compared with those of a simpler path, a single print_file
// call or one thread.
const std::string kHello = "int main() {\n\treturn 0;\n}\n";

// The same three lines go through seven styles at width 24. The tab becomes four spaces in each,
// even in plain, and the joints ┬, ┼ and ┴ appear only where numbers and grid are both on.
TEST(Frames, WholeLayoutForEachStyle) {
  struct Case {
    std::string style;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"full",
       "─────┬──────────────────\n"
       "     │ File: STDIN\n"
       "─────┼──────────────────\n"
       "   1 │ int main() {\n"
       "   2 │     return 0;\n"
       "   3 │ }\n"
       "─────┴──────────────────\n"},
      {"header,grid,snip",
       "────────────────────────\n"
       "File: STDIN\n"
       "────────────────────────\n"
       "int main() {\n"
       "    return 0;\n"
       "}\n"
       "────────────────────────\n"},
      {"numbers,grid",
       "─────┬──────────────────\n"
       "   1 │ int main() {\n"
       "   2 │     return 0;\n"
       "   3 │ }\n"
       "─────┴──────────────────\n"},
      {"numbers",
       "   1 int main() {\n"
       "   2     return 0;\n"
       "   3 }\n"},
      {"header,numbers",
       "File: STDIN\n"
       "   1 int main() {\n"
       "   2     return 0;\n"
       "   3 }\n"},
      {"plain", "int main() {\n    return 0;\n}\n"},
      {"plain,grid",
       "────────────────────────\nint main() {\n    return 0;\n}\n"
       "────────────────────────\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    const auto run =
        run_tinct({"--style=" + c.style, "--color=never", "--terminal-width=24", "-"}, {}, kHello);
    EXPECT_EQ(run.status, scrivel::testing::exited_with(0)) << run.err;
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.err, "");
  }
}

TEST(Frames, NumberFieldGrowsPastFourDigits) {
  std::string text;
  for (int i = 1; i <= 10000; ++i) text += "x\n";
  const auto run =
      run_tinct({"--color=never", "--terminal-width=20", "--line-range=9999:", "-"}, {}, text);
  const auto rows = rows_of(run.out);
  // Three rows of header frame, two lines of text and the closing rule.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "──────┬─────────────");
  EXPECT_EQ(rows[3], " 9999 │ x");
  EXPECT_EQ(rows[4], "10000 │ x");
  EXPECT_EQ(rows[5], "──────┴─────────────");
}

// A fixture with every kind of character that has a width of its own.
const std::string kMixed =
    "plain ascii words that run on past any narrow width\n"
    "\tindented\twith\ttabs\n"
    "日本語のテキストと漢字\n"
    "e\xCC\x81"
    "e\xCC\x81"
    "e\xCC\x81 combining marks a\xCC\x81"
    "b\xCC\x81\n"
    "control \x1b[31m and \x7f and \xC2\x9B here\n"
    "emoji \xF0\x9F\x98\x80\xF0\x9F\x98\x80 wide\n"
    "\n";

TEST(Widths, NoRowPassesTheWidthAndTheFrameHolds) {
  for (const std::string style : {"full", "header,grid,snip", "numbers", "plain"}) {
    // The widths 7 and 8 lie on either side of the point where the gutter appears, 1 is narrower
    // than a wide character, and 65535 is the largest value 16 bits hold.
    for (const unsigned width : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 13u, 80u, 65535u}) {
      SCOPED_TRACE(style + " at " + std::to_string(width));
      const auto run = run_tinct({"--style=" + style, "--force-colorization", "--wrap=character",
                                  "--terminal-width=" + std::to_string(width), "-"},
                                 {}, kMixed);
      ASSERT_EQ(run.status, scrivel::testing::exited_with(0)) << run.err;
      // Colour sequences take no columns and must go before measuring. The escape byte within the
      // fixture is not lost with them, since tinct prints it in caret notation as ^[.
      const auto rows = rows_of(without_sgr(run.out));
      for (const auto& row : rows) EXPECT_LE(display_width(row), width) << row;
      if (style == "full" || style == "header,grid,snip") {
        ASSERT_GE(rows.size(), 4u);
        // The joint needs both a number field and a width that leaves text beside it; otherwise
        // the top rule is unbroken.
        const std::string_view bar = width >= 8 && style == "full" ? "┬" : "─";
        EXPECT_EQ(display_width(rows[0]), width);
        EXPECT_NE(rows[0].find(bar), std::string::npos) << rows[0];
        // A name that does not fit is cut with an ellipsis. In full style at width 13 the gutter
        // takes 7 columns, and the 6 left cannot hold the 11 of "File: STDIN".
        EXPECT_TRUE(rows[1].find("File: STDIN") != std::string::npos ||
                    rows[1].find("…") != std::string::npos)
            << rows[1];
        EXPECT_EQ(display_width(rows[2]), width);
        EXPECT_EQ(display_width(rows.back()), width);
        // The search works on bytes, not characters: it accepts the bytes that make up ─ and ┴.
        // That still rejects ┬ and ┼, whose last bytes differ, and any ASCII text.
        EXPECT_EQ(rows.back().find_first_not_of("─┴"), std::string::npos) << rows.back();
      }
    }
  }
}

TEST(Widths, GutterIsDroppedWhenItWouldLeaveNoTextColumn) {
  struct Case {
    unsigned width;
    std::string first_body_row;
  };
  // The gutter "   1 │ " is seven columns; from eight on one column is left for the text.
  const std::vector<Case> cases = {{6, "abc"}, {7, "abcdefg"}, {8, "   1 │ a"}, {9, "   1 │ ab"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const auto run = run_tinct(
        {"--color=never", "--terminal-width=" + std::to_string(c.width), "-"}, {}, "abcdefgh\n");
    const auto rows = rows_of(run.out);
    ASSERT_GE(rows.size(), 4u);
    // Only the start of the row is compared, so at width 6 the expected "abc" leaves the rest of
    // the row unchecked. Row 3 is the first below the header frame.
    EXPECT_EQ(rows[3].substr(0, c.first_body_row.size()), c.first_body_row);
  }
}

// Plain style removes gutter and frame, so the whole terminal width belongs to the text and each
// expected row can be counted directly.
TEST(Wrapping, BreaksAtTheLastCharacterThatFits) {
  struct Case {
    std::string name;
    std::string text;
    Args options;
    std::vector<std::string> rows;
  };
  // At width 4, "a日" fills three columns and 本 needs two, so it moves down and a column stays
  // empty. A wide character that no row can hold becomes U+FFFD. A combining mark adds no column,
  // so it stays on a full row. A tab after six characters would reach column 8, but at width 7 it
  // gives one space and the rest is dropped, not carried over.
  const std::vector<Case> cases = {
      {"ascii", "abcdefghij", {"--terminal-width=4"}, {"abcd", "efgh", "ij"}},
      {"ascii exactly full", "abcdefgh", {"--terminal-width=4"}, {"abcd", "efgh"}},
      {"wide never split", "a日本語", {"--terminal-width=4"}, {"a日", "本語"}},
      {"wide in one column", "日x", {"--terminal-width=1"}, {"\xEF\xBF\xBD", "x"}},
      {"combining stays with its base",
       "abce\xCC\x81"
       "fg",
       {"--terminal-width=4"},
       {"abce\xCC\x81", "fg"}},
      {"tab to the next stop", "a\tb", {"--terminal-width=10"}, {"a   b"}},
      {"tab cut at the row end", "abcdef\tg", {"--terminal-width=7"}, {"abcdef ", "g"}},
      {"tab width option", "a\tb", {"--terminal-width=10", "--tabs=8"}, {"a       b"}},
      {"caret notation kept whole", "abc\x1b", {"--terminal-width=4"}, {"abc", "^["}},
      {"caret notation split when no row holds it", "\x1b", {"--terminal-width=1"}, {"^", "["}},
      {"never", "abcdefghij", {"--terminal-width=4", "--wrap=never"}, {"abcdefghij"}},
      {"auto is character", "abcdef", {"--terminal-width=4", "--wrap=auto"}, {"abcd", "ef"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args args = {"--style=plain", "--color=never"};
    // The options of a case go before the "-" that names standard input.
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("-");
    const auto run = run_tinct(args, {}, c.text + "\n");
    EXPECT_EQ(rows_of(run.out), c.rows);
  }
}

// The gutter takes 7 of 11 columns, so ten letters break as 4, 4 and 2. The next source line is
// numbered 2, because continuation rows do not count.
TEST(Wrapping, ContinuationRowsHaveAnEmptyNumberField) {
  const auto run = run_tinct({"--style=numbers,grid", "--color=never", "--terminal-width=11", "-"},
                             {}, "abcdefghij\nk\n");
  EXPECT_EQ(run.out,
            "─────┬─────\n"
            "   1 │ abcd\n"
            "     │ efgh\n"
            "     │ ij\n"
            "   2 │ k\n"
            "─────┴─────\n");
}

TEST(LineRanges, SelectLinesAndMarkTheGapsBetween) {
  std::string text;
  for (int i = 1; i <= 9; ++i) text += "line " + std::to_string(i) + "\n";
  // At width 18 the gutter leaves 11 columns: three for "8< " and eight for the rule.
  const std::string snip = "     │ 8< ────────";
  struct Case {
    std::string name;
    Args ranges;
    std::vector<std::string> body;
  };
  const std::vector<Case> cases = {
      {"one range", {"--line-range=2:3"}, {"   2 │ line 2", "   3 │ line 3"}},
      {"single line", {"--line-range=5"}, {"   5 │ line 5"}},
      {"open start", {"--line-range=:2"}, {"   1 │ line 1", "   2 │ line 2"}},
      {"open end", {"--line-range=8:"}, {"   8 │ line 8", "   9 │ line 9"}},
      {"two apart",
       {"--line-range=1:2", "--line-range=5:5"},
       {"   1 │ line 1", "   2 │ line 2", snip, "   5 │ line 5"}},
      {"given out of order",
       {"--line-range=8:8", "--line-range=1:1"},
       {"   1 │ line 1", snip, "   8 │ line 8"}},
      {"touching ranges join",
       {"--line-range=1:2", "--line-range=3:3"},
       {"   1 │ line 1", "   2 │ line 2", "   3 │ line 3"}},
      {"overlapping ranges join",
       {"--line-range=1:3", "--line-range=2:4"},
       {"   1 │ line 1", "   2 │ line 2", "   3 │ line 3", "   4 │ line 4"}},
      {"past the end",
       {"--line-range=8:20", "--line-range=30:40"},
       {"   8 │ line 8", "   9 │ line 9"}},
      {"only past the end", {"--line-range=30:"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args args = {"--color=never", "--terminal-width=18"};
    args.insert(args.end(), c.ranges.begin(), c.ranges.end());
    args.push_back("-");
    const auto rows = rows_of(run_tinct(args, {}, text).out);
    // The four extra rows are the three of the header frame and the closing rule. This must hold
    // before the next line slices them off, and with no selected lines it leaves an empty body.
    ASSERT_EQ(rows.size(), c.body.size() + 4);
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 3, rows.end() - 1), c.body);
  }
}

// Without a gutter the mark starts at column one and fills all 12 columns, three for "8< " and
// nine for the rule.
TEST(LineRanges, MarkSpansTheWidthWithoutNumbers) {
  const auto run = run_tinct({"--style=header,grid,snip", "--color=never", "--terminal-width=12",
                              "--line-range=1", "--line-range=3", "-"},
                             {}, "a\nb\nc\n");
  EXPECT_EQ(run.out,
            "────────────\n"
            "File: STDIN\n"
            "────────────\n"
            "a\n"
            "8< ─────────\n"
            "c\n"
            "────────────\n");
}

// Only the jump in the numbers from 1 to 3 shows that a line was left out.
TEST(LineRanges, NoMarkWithoutSnip) {
  const auto run =
      run_tinct({"--style=numbers", "--color=never", "--line-range=1", "--line-range=3", "-"}, {},
                "a\nb\nc\n");
  EXPECT_EQ(run.out, "   1 a\n   3 c\n");
}

TEST(Marks, EmptyAndBinaryFilesPrintTheFrameWithAMark) {
  struct Case {
    std::string name;
    std::string input;
    std::string header_row;
  };
  // The explicit length 12 keeps the bytes after the NUL, where a plain literal would end. In the
  // last case the NUL is at offset 65535, the final byte of the first 64 KiB.
  const std::vector<Case> cases = {
      {"empty", "", "     │ File: STDIN <EMPTY>"},
      {"only a byte order mark", "\xEF\xBB\xBF", "     │ File: STDIN <EMPTY>"},
      {"binary", std::string("ELF\0\x01\x02 text\n", 12), "     │ File: STDIN <BINARY>"},
      {"NUL late in the first 64 KiB", std::string(65535, 'a') + '\0',
       "     │ File: STDIN <BINARY>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = run_tinct({"--color=never", "--terminal-width=30", "-"}, {}, c.input);
    EXPECT_EQ(run.status, scrivel::testing::exited_with(0));
    const auto rows = rows_of(run.out);
    // No body row is printed, not even for binary input that contains readable text.
    ASSERT_EQ(rows.size(), 4u) << run.out;
    EXPECT_EQ(rows[1], c.header_row);
    EXPECT_EQ(rows[3], "─────┴────────────────────────");
  }
}

TEST(Marks, NulAfterTheFirst64KiBIsText) {
  // The NUL is at offset 65536, one byte past the range that decides on binary, so it is printed
  // as ^@ like other control characters.
  const std::string input = std::string(65536, 'a') + '\0' + "\n";
  const auto run = run_tinct({"--style=plain", "--color=never", "--wrap=never", "-"}, {}, input);
  EXPECT_EQ(run.out, std::string(65536, 'a') + "^@\n");
}

// The empty file makes the header carry a mark. The name gives way to it: the cut falls before "
// <EMPTY>", so the mark survives at any length of path.
TEST(Header, LongNameIsCutToTheWidthAndKeepsItsMark) {
  Scratch scratch;
  const std::string path = scratch.write("a-rather-long-file-name.txt", "");
  const auto run = run_tinct({"--color=never", "--terminal-width=30", path});
  const auto rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(display_width(rows[1]), 30u) << rows[1];
  EXPECT_TRUE(rows[1].ends_with("… <EMPTY>")) << rows[1];

  // With wrapping off the header is not cut either, and the row may run past the width.
  const auto unwrapped = run_tinct({"--color=never", "--terminal-width=30", "--wrap=never", path});
  EXPECT_EQ(rows_of(unwrapped.out)[1], "     │ File: " + path + " <EMPTY>");
}

// Runs handed to the printer in pieces, as the highlighter makes them final, give the bytes
// of the whole file printed at once, whatever the pieces and the line ranges.
TEST(Pieces, RunsInPiecesPrintAsTheWhole) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += "int f" + std::to_string(i) + "(void) { return 1; }\n";
  const Text text = decode_text(source);
  FileRuns whole;
  // A run is an offset, a length and a format: the first covers "int", the second the two bytes at
  // offset 4.
  for (std::size_t i = 0; i < 40; ++i)
    whole.add_line(std::vector<tinct::Run>{{0, 3, 1}, {4, 2, 2}});
  Styles styles = no_styles();
  styles.formats = {"", "\x1b[1m", "\x1b[3m"};
  // No ranges means the whole text. The second set has gaps that fall inside and between pieces,
  // and its last range ends past the 40 lines.
  const std::vector<std::vector<LineRange>> range_sets = {{}, {{3, 9}, {20, 22}, {38, 60}}};
  for (const auto& ranges : range_sets) {
    Options options;
    options.ranges = ranges;
    const PrintJob job{.name = "f.c",
                       .text = &text,
                       .options = &options,
                       .width = 30,
                       .styles = &styles,
                       .runs = &whole};
    Output expected;
    // There is no descriptor to write to, so the printed bytes stay in the buffer, where they can
    // be compared.
    expected.fd = -1;
    ASSERT_TRUE(print_file(job, expected));
    // None of the sizes but 1 divides 40, so the last piece is shorter: 39 leaves a single line.
    for (const std::size_t size : {1u, 3u, 7u, 39u}) {
      SCOPED_TRACE(size);
      Output output;
      output.fd = -1;
      FilePrinter printer(job, output);
      for (std::size_t first = 0; first < whole.lines(); first += size) {
        FileRuns piece;
        piece.add_lines(whole, first, std::min(whole.lines(), first + size));
        // A false here only ends the feeding. Whether it came from an error is told by finish,
        // which must succeed.
        if (!printer.print(first, piece)) break;
      }
      ASSERT_TRUE(printer.finish());
      EXPECT_EQ(output.buffer, expected.buffer);
    }
  }
}

// What an output descriptor was given: a memory file, read back whole.
std::string written_to(int fd) {
  // Writing left the offset behind the last byte, so it is set back to the start before reading.
  std::string bytes;
  char chunk[65536];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

// A big file printed whole is laid out on threads, part by part into buffers of their own: the
// bytes are those of one thread, whatever the pieces the runs come in, with lines before the
// first piece and after the last one plain; and so is the map of the rows.
TEST(Pieces, LayoutOnThreadsPrintsTheBytesOfOneThread) {
  std::string source;
  // Six kinds of line take turns, so that parts laid out separately meet tabs, CRLF ends, empty
  // lines, wide and combining characters, and lines that need many rows.
  for (int i = 0; i < 24000; ++i) {
    switch (i % 6) {
      case 0:
        source += "int f" + std::to_string(i) + "(void) { return 1; }\n";
        break;
      case 1:
        source += "\tx = \"wrapped at thirty columns, more than once over\";\r\n";
        break;
      case 2:
        source += "\n";
        break;
      case 3:
        source += "// 漢字と e\u0301 and a tab\there\n";
        break;
      case 4:
        source += std::string(200, 'w') + "\n";
        break;
      default:
        source += "}\n";
    }
  }
  source += "a last line without its line feed";
  const Text text = decode_text(source);
  const std::size_t lines = count_lines(source);
  FileRuns whole;
  for (std::size_t i = 0; i < lines; ++i) {
    // Runs that differ from line to line, so a line given another's shows.
    const auto shift = static_cast<std::uint32_t>(i % 5);
    // For line index 7 the shift is 2, giving {0, 3, 1}, {6, 2, 2} and {9, 40, 2}. The third run
    // starts beyond the end of short lines such as "}", so runs that reach past their line are
    // covered too.
    whole.add_line(std::vector<tinct::Run>{
        {0, 1 + shift, 1}, {4 + shift, 2, 2}, {9, 40, static_cast<std::uint16_t>(1 + i % 2)}});
  }
  Styles styles = no_styles();
  styles.formats = {"", "\x1b[1m", "\x1b[3m"};
  const Options options;
  struct Case {
    const char* name;
    std::size_t from, to;  // the lines given runs
    std::size_t piece;
  };
  // In the last case the first 10 lines and the last 3000 get no runs, and 777 does not line up
  // with the other piece sizes.
  const std::vector<Case> cases = {
      {"every line at once", 0, lines, lines},
      {"pieces as the cache hands them over", 0, lines, 4096},
      {"a line at a time", 0, lines, 1},
      {"plain lines before and after", 10, lines - 3000, 777},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string printed[2], mapped[2];
    // One thread gives the reference in slot 0; sixteen give the result in slot 1.
    for (const unsigned jobs : {1u, 16u}) {
      const PrintJob job{.name = "f.c",
                         .text = &text,
                         .options = &options,
                         .width = 30,
                         .styles = &styles,
                         .jobs = jobs};
      Output output;
      output.fd = ::memfd_create("printed", MFD_CLOEXEC);
      ASSERT_GE(output.fd, 0);
      output.map = {.on = true, .fd = ::memfd_create("mapped", MFD_CLOEXEC)};
      ASSERT_GE(output.map.fd, 0);
      {
        // The inner block ends the printer's life before the output is flushed and its descriptors
        // are read.
        FilePrinter printer(job, output);
        for (std::size_t first = c.from; first < c.to; first += c.piece) {
          FileRuns piece;
          piece.add_lines(whole, first, std::min(c.to, first + c.piece));
          ASSERT_TRUE(printer.print(first, piece));
        }
        ASSERT_TRUE(printer.finish());
      }
      // Bytes may still be waiting in the buffer after finish, and the memory file is complete
      // only once they are written.
      ASSERT_TRUE(flush(output));
      printed[jobs == 1 ? 0 : 1] = written_to(output.fd);
      mapped[jobs == 1 ? 0 : 1] = written_to(output.map.fd);
      ::close(output.fd);
      ::close(output.map.fd);
    }
    // Two empty outputs would also be equal, so this makes sure that something was printed.
    EXPECT_GT(printed[0].size(), source.size());
    // Comparing inside EXPECT_TRUE reports only the sizes on failure, not two very large strings.
    EXPECT_TRUE(printed[0] == printed[1]) << printed[0].size() << " against " << printed[1].size();
    // The map of the rows too, one record for each row.
    EXPECT_EQ(std::count(mapped[0].begin(), mapped[0].end(), '\n'),
              std::count(printed[0].begin(), printed[0].end(), '\n'));
    EXPECT_TRUE(mapped[0] == mapped[1]) << mapped[0].size() << " against " << mapped[1].size();
  }
}

// A reader that goes away stops the threads' printing with its error, and nothing hangs.
TEST(Pieces, LayoutOnThreadsStopsAtAWriteError) {
  std::string source;
  // About 700 KB of text, so that output is written while print still runs instead of waiting in
  // the buffer for a later flush.
  for (int i = 0; i < 40000; ++i) source += "int f" + std::to_string(i) + "(void);\n";
  const Text text = decode_text(source);
  FileRuns piece;
  for (int i = 0; i < 40000; ++i) piece.add_line(std::vector<tinct::Run>{{0, 3, 1}});
  Styles styles = no_styles();
  const Options options;
  const PrintJob job{.name = "f.c",
                     .text = &text,
                     .options = &options,
                     .width = 80,
                     .styles = &styles,
                     .jobs = 16};
  int ends[2];
  // With the read end closed right away, the first write to the pipe fails with EPIPE.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  struct sigaction ignore {
  }, old{};
  // By default SIGPIPE would kill the test process before the write could return its error. The
  // old handler is put back at the end for the tests that follow.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  Output output;
  output.fd = ends[1];
  {
    FilePrinter printer(job, output);
    EXPECT_FALSE(printer.print(0, piece));
    // After a failed print, finish is still called: print returns only false, and finish carries
    // the error that stopped it.
    const auto finished = printer.finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().kind, scrivel::ErrorKind::BrokenPipe);
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(ends[1]);
}

}  // namespace
}  // namespace tinct::testing
