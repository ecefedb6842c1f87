// SPDX-License-Identifier: MIT
// The map of tinct's output rows (TINCT_ROW_MAP_FD), held against the output itself: a record
// for every row, the file line each row shows as its gutter numbers it, and the column where
// that line's text starts; and a map that cannot be written, or a variable that names none,
// changes nothing.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/base/descriptor.hpp"
#include "tinct_run.hpp"

namespace tinct::testing {
namespace {

using scrivel::testing::exited_with;

struct Record {
  std::uint64_t line = 0;
  unsigned column = 0;
};

// The records of `map`, which must all read "LINE COLUMN\n".
std::vector<Record> records_of(std::string_view map) {
  std::vector<Record> records;
  for (const auto& text : rows_of(map)) {
    Record record;
    const auto space = text.find(' ');
    const char* end = text.data() + text.size();
    const auto line = std::from_chars(text.data(), text.data() + space, record.line);
    const auto column = std::from_chars(text.data() + space + 1, end, record.column);
    EXPECT_TRUE(space != std::string::npos && line.ptr == text.data() + space &&
                column.ptr == end && line.ec == std::errc{} && column.ec == std::errc{})
        << "not a record: " << text;
    records.push_back(record);
  }
  EXPECT_TRUE(map.empty() || map.back() == '\n');
  return records;
}

// A descriptor this process leaves open across exec, for tinct to inherit.
scrivel::Descriptor inherited_memfd() {
  scrivel::Descriptor fd(::memfd_create("tinct-test", 0));
  EXPECT_GE(fd.get(), 0);
  return fd;
}

std::string contents(int fd) {
  std::string bytes;
  char block[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, block, sizeof block, at);
    if (n <= 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(n));
    at += n;
  }
}

struct MappedRun {
  CapturedRun run;
  std::string map;
};

// tinct with a row map on a descriptor of its own.
MappedRun run_mapped(const Args& args, std::string_view input = {}, EnvChanges env = {}) {
  const auto map = inherited_memfd();
  env.push_back("TINCT_ROW_MAP_FD=" + std::to_string(map.get()));
  auto run = run_tinct(args, env, input);
  return {std::move(run), contents(map.get())};
}

// What the style of a run draws, to check its rows against.
struct Drawn {
  bool numbers = true;
  bool grid = true;
  bool header = true;

  static Drawn of(std::string_view style) {
    const auto has = [&](std::string_view part) { return style.find(part) != style.npos; };
    if (style == "full") return {};
    return {.numbers = has("numbers"), .grid = has("grid"), .header = has("header")};
  }
  // The rows of no line before the first line and after the last.
  std::size_t rows_above() const { return grid && header ? 3 : grid || header ? 1 : 0; }
  std::size_t rows_below() const { return grid ? 1 : 0; }
};

// Holds the map of one file's run against its output: one record a row; the frame's rows, and
// only they and the snip marks, belong to no line; a numbered line's first row shows its number
// in the gutter, which ends at the record's column, and its further rows a blank gutter; the
// lines come in order, and are `expected`.
void expect_map_matches(const MappedRun& mapped, const Drawn& drawn,
                        const std::vector<std::uint64_t>& expected) {
  const auto rows = rows_of(mapped.run.out);
  const auto records = records_of(mapped.map);
  ASSERT_EQ(records.size(), rows.size()) << mapped.map;
  std::vector<std::uint64_t> lines;
  unsigned gutter = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string row = without_sgr(rows[i]);
    const Record& record = records[i];
    SCOPED_TRACE("row " + std::to_string(i) + ": " + row);
    const bool frame = i < drawn.rows_above() || i + drawn.rows_below() >= rows.size();
    if (frame || record.line == 0) {
      EXPECT_EQ(record.line, 0u);
      EXPECT_EQ(record.column, 0u);
      if (!frame) {
        EXPECT_NE(row.find("8<"), std::string::npos) << "a row of text mapped to no line";
      }
      continue;
    }
    const bool first = lines.empty() || lines.back() != record.line;
    if (first) {
      if (!lines.empty()) {
        EXPECT_GT(record.line, lines.back());
      }
      lines.push_back(record.line);
    }
    // Numbers are dropped when the width leaves them no room; then there is no gutter at all.
    if (!drawn.numbers || record.column == 0) {
      EXPECT_EQ(record.column, 0u);
      continue;
    }
    ASSERT_GT(record.column, drawn.grid ? 3u : 1u);
    if (gutter != 0) {
      EXPECT_EQ(record.column, gutter) << "the gutter changed width";
    }
    gutter = record.column;
    const unsigned field = record.column - (drawn.grid ? 3 : 1);
    const std::string number = first ? std::to_string(record.line) : "";
    const std::string expected_gutter =
        std::string(field - number.size(), ' ') + number + (drawn.grid ? " │ " : " ");
    EXPECT_TRUE(row.starts_with(expected_gutter)) << "gutter '" << expected_gutter << "'";
  }
  EXPECT_EQ(lines, expected);
}

std::vector<std::uint64_t> one_to(std::uint64_t last) {
  std::vector<std::uint64_t> lines;
  for (std::uint64_t i = 1; i <= last; ++i) lines.push_back(i);
  return lines;
}

// Lines from pieces that each move the layout: tabs, wide and combining characters, control
// characters shown in caret notation, invalid UTF-8, carriage returns, long runs and nothing.
std::string random_lines(unsigned seed, std::size_t count) {
  const std::vector<std::string> pieces = {
      "word ",
      "x",
      "\t",
      "日本語",
      "😀",
      "e\xCC\x81",
      "\x1b[31m",
      "\x07",
      "\xff\xfe",
      "\r",
      std::string(37, 'a'),
      "    ",
      "｜",
      "\xC2\x9B",
      "if (a < b) { return 1; }",
      "// c",
  };
  std::mt19937 random(seed);
  std::string text;
  for (std::size_t line = 0; line < count; ++line) {
    const std::size_t length = random() % 4 == 0 ? 0 : random() % 24;
    for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    text += random() % 5 == 0 ? "\r\n" : "\n";
  }
  return text;
}

const std::vector<std::string> kStyles = [] {
  std::vector<std::string> styles;
  for (unsigned bits = 0; bits < 16; ++bits) {
    std::string style = "plain";
    if (bits & 1) style += ",numbers";
    if (bits & 2) style += ",grid";
    if (bits & 4) style += ",header";
    if (bits & 8) style += ",snip";
    styles.push_back(style);
  }
  return styles;
}();

TEST(RowMap, EveryRowOfEveryStyleAndWrapMode) {
  Scratch scratch;
  for (const unsigned seed : {1u, 2u, 3u}) {
    const std::string text = random_lines(seed, 40);
    const std::string file = scratch.write("lines" + std::to_string(seed) + ".txt", text);
    for (const auto& style : kStyles) {
      for (const std::string wrap : {"character", "never"}) {
        for (const std::string width : {"9", "31", "100"}) {
          const Args args = {"--style=" + style, "--color=never", "--wrap=" + wrap,
                             "--terminal-width=" + width, file};
          SCOPED_TRACE("seed " + std::to_string(seed) + " " + style + " " + wrap + " " + width);
          const auto mapped = run_mapped(args);
          ASSERT_EQ(mapped.run.status, exited_with(0)) << mapped.run.err;
          EXPECT_TRUE(mapped.run.out == run_tinct(args).out) << "the map changed the output";
          expect_map_matches(mapped, Drawn::of(style), one_to(40));
          if (wrap == "never") {
            const auto records = records_of(mapped.map);
            EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                    [](const Record& r) { return r.line != 0; }),
                      40);
          }
        }
      }
    }
  }
}

TEST(RowMap, HighlightedFromTheEngineAndFromTheCacheAsTheViewerAsks) {
  Scratch scratch;
  const std::string text = random_lines(7, 300);
  const std::string file = scratch.write("lines.c", text);
  const EnvChanges cached = {"TINCT_CACHE", "TINCT_CACHE_DIR=" + scratch.path("cache")};
  for (const std::string style : {"full", "header,grid,snip"}) {
    for (const std::string wrap : {"character", "never"}) {
      const Args args = {"--style=" + style, "--force-colorization", "--paging=never",
                         "--wrap=" + wrap,   "--terminal-width=57",  file};
      SCOPED_TRACE(style + " " + wrap);
      // The first run highlights and fills the cache, the second is a hit.
      const auto cold = run_mapped(args, {}, cached);
      const auto warm = run_mapped(args, {}, cached);
      for (const auto* mapped : {&cold, &warm}) {
        ASSERT_EQ(mapped->run.status, exited_with(0)) << mapped->run.err;
        EXPECT_TRUE(mapped->run.out == run_tinct(args).out);
        expect_map_matches(*mapped, Drawn::of(style), one_to(300));
      }
      EXPECT_EQ(cold.map, warm.map);
    }
  }
}

TEST(RowMap, ABigFileOnThreadsAndLineRangesWithTheirSnips) {
  Scratch scratch;
  // Large enough for the threaded highlighting and layout.
  std::string text;
  for (unsigned seed = 0; text.size() < (700u << 10); ++seed) text += random_lines(seed, 200);
  const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  const std::string file = scratch.write("big.c", text);
  struct Case {
    std::string name;
    Args args;
    std::vector<std::uint64_t> lines;
  };
  std::vector<std::uint64_t> ranged = {3, 4, 5, 6, 7, 8, 9, 10};
  for (std::uint64_t line = lines - 4; line <= lines; ++line) ranged.push_back(line);
  const std::vector<Case> cases = {
      {"all of it on eight threads", {"--jobs=8"}, one_to(lines)},
      {"all of it on one thread", {"--jobs=1"}, one_to(lines)},
      {"two ranges",
       {"--jobs=8", "--line-range=3:10", "--line-range=" + std::to_string(lines - 4) + ":"},
       ranged},
  };
  for (const auto& c : cases) {
    for (const std::string wrap : {"character", "never"}) {
      SCOPED_TRACE(c.name + " " + wrap);
      Args args = {"--style=full", "--force-colorization", "--wrap=" + wrap, "--terminal-width=80"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      args.push_back(file);
      const auto mapped = run_mapped(args);
      ASSERT_EQ(mapped.run.status, exited_with(0)) << mapped.run.err;
      EXPECT_TRUE(mapped.run.out == run_tinct(args).out);
      expect_map_matches(mapped, {}, c.lines);
    }
  }
}

TEST(RowMap, FilesWithoutABodyAndSeveralFiles) {
  Scratch scratch;
  const std::string empty = scratch.write("empty.txt", "");
  const std::string binary = scratch.write("data.bin", std::string("\x7f"
                                                                   "ELF\0\0\x01",
                                                                   7));
  const std::string two = scratch.write("two.txt", "one\ntwo\n");
  const std::string missing = scratch.path("missing.txt");
  const auto mapped = run_mapped({"--style=full", "--force-colorization", "--terminal-width=120",
                                  empty, binary, missing, two});
  EXPECT_EQ(mapped.run.status, exited_with(1));
  EXPECT_NE(mapped.run.out.find("<EMPTY>"), std::string::npos);
  EXPECT_NE(mapped.run.out.find("<BINARY>"), std::string::npos);
  EXPECT_NE(mapped.run.out.find("<No such file or directory>"), std::string::npos);
  // Three frames of no line (rule, name, rule, closing rule), then the last file's own frame
  // with its two lines, numbered from 1.
  std::string frames;
  for (int i = 0; i < 15; ++i) frames += "0 0\n";
  EXPECT_EQ(mapped.map, frames + "1 7\n2 7\n0 0\n");
  EXPECT_EQ(records_of(mapped.map).size(), rows_of(mapped.run.out).size());
}

TEST(RowMap, FileAsItIsAndEveryOtherOutput) {
  Scratch scratch;
  const std::string file = scratch.write("a.txt", "one\n\ntwo\r\nthree");
  struct Case {
    std::string name;
    Args args;
    std::string map;
  };
  const std::vector<Case> cases = {
      {"copied as it is", {"--decorations=never", "--color=never", file}, "1 0\n2 0\n3 0\n4 0\n"},
      {"a range of it",
       {"--decorations=never", "--color=never", "--line-range=2:3", file},
       "2 0\n3 0\n"},
      {"its last line", {"--decorations=never", "--color=never", "--line-range=4", file}, "4 0\n"},
      {"the version", {"--version"}, "0 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mapped = run_mapped(c.args);
    EXPECT_EQ(mapped.run.status, exited_with(0)) << mapped.run.err;
    EXPECT_EQ(mapped.map, c.map);
    EXPECT_EQ(rows_of(mapped.run.out).size(), records_of(mapped.map).size());
  }
  const auto help = run_mapped({"--help"});
  EXPECT_EQ(records_of(help.map).size(), rows_of(help.run.out).size());
}

TEST(RowMap, ADescriptorThatTakesNoMapOrAVariableThatNamesNoneChangesNothing) {
  Scratch scratch;
  const std::string file = scratch.write("a.c", "int x;\n\tint y;\n");
  const Args args = {"--style=full", "--force-colorization", "--terminal-width=30", file};
  const auto plain = run_tinct(args);
  ASSERT_EQ(plain.status, exited_with(0));
  // Open for writing, so that any record written where none should be shows.
  const auto open = inherited_memfd();
  const std::string fd = std::to_string(open.get());
  scrivel::Descriptor read_only(::open(file.c_str(), O_RDONLY));
  ASSERT_GE(read_only.get(), 0);
  struct Case {
    std::string name;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"not open", "987"},
      {"open for reading only", std::to_string(read_only.get())},
      {"empty", ""},
      {"a sign before it", "+" + fd},
      {"a blank before it", " " + fd},
      {"a blank after it", fd + " "},
      {"more after it", fd + "x"},
      {"negative", "-" + fd},
      {"too large", "99999999999999999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = run_tinct(args, {"TINCT_ROW_MAP_FD=" + c.value});
    EXPECT_EQ(run.status, exited_with(0));
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == plain.out);
    EXPECT_EQ(contents(open.get()), "");
  }
  // A map whose reader went away: the output goes on whole without it.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const scrivel::Descriptor gone(ends[1]);
  const auto run = run_tinct(args, {"TINCT_ROW_MAP_FD=" + std::to_string(gone.get())});
  EXPECT_EQ(run.status, exited_with(0));
  EXPECT_TRUE(run.out == plain.out);
}

}  // namespace
}  // namespace tinct::testing
