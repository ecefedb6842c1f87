// SPDX-License-Identifier: MIT
// What goes before a row drawn alone: the reduced SGR state for the cases that need care, and,
// through libvterm, every row of random coloured lines drawn alone after its prefix painting
// the cells it paints inside the whole line, over whatever attributes were in force before.
#include "row_prefix.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "line_wrap.hpp"

namespace scrivel {
namespace {

// Checks row_prefix in two ways. The table tests compare its bytes exactly, with reduced passing
// the line's full size as the row's start to get the state at the end of the line. The random test
// goes by effect: random_sgr colours the lines, one Row is fed a whole line and another just the
// prefix and one row's bytes, and same_look compares them cell by cell. describe serves both that
// comparison and its failure messages.
std::string reduced(std::string_view line) {
  return row_prefix(line, line.size());
}

TEST(RowPrefix, TheSgrStateReduced) {
  struct Case {
    const char* name;
    std::string line;
    std::string prefix;
  };
  // A reset stays as a leading 0 because earlier lines may have left attributes in force. Colour
  // arguments are consumed with their colour, so the zeros in 48;2;0;10;0 reset nothing and the 1
  // after them is bold. In the last case the first sequence holds nine single numbers and the five
  // of 38;2;1;2;3, 14 in all; five more would pass 16, so the background opens a second sequence.
  const Case cases[] = {
      {"no sequence", "plain text", ""},
      {"one colour", "\x1b[31mred", "\x1b[31m"},
      {"a later colour replaces an earlier one", "\x1b[31ma\x1b[32mb", "\x1b[32m"},
      {"a reset and what follows it", "\x1b[1;31ma\x1b[0mb\x1b[4mc", "\x1b[0;4m"},
      {"an empty parameter resets", "\x1b[1m\x1b[m", "\x1b[0m"},
      {"a reset inside a sequence", "\x1b[1;0;32m", "\x1b[0;32m"},
      {"attributes in slot order", "\x1b[44;3;1m", "\x1b[1;3;44m"},
      {"256 colours", "\x1b[38;5;208m", "\x1b[38;5;208m"},
      {"a colour index 0 is no reset", "\x1b[1m\x1b[38;5;0m", "\x1b[1;38;5;0m"},
      {"true colour", "\x1b[48;2;0;10;0;1m", "\x1b[1;48;2;0;10;0m"},
      {"colon forms", "\x1b[38:2::1:2:3;4:3m", "\x1b[4:3;38:2::1:2:3m"},
      {"bold turned off", "\x1b[1m\x1b[22m", "\x1b[22m"},
      {"faint after both off", "\x1b[1m\x1b[22m\x1b[2m", "\x1b[22;2m"},
      {"turned off after a reset is the reset", "\x1b[0;22;39;24m", "\x1b[0m"},
      {"default colour without a reset", "\x1b[39;49m", "\x1b[39;49m"},
      {"an unfinished colour is ignored", "\x1b[31m\x1b[38;5m", "\x1b[31m"},
      {"an unknown colour kind", "\x1b[38;7;1m", "\x1b[1m"},
      {"fonts are left out", "\x1b[11m", ""},
      {"a private sequence is no SGR", "\x1b[>4;1m", ""},
      {"an open link", "\x1b]8;;https://example.org/\x1b\\text",
       "\x1b]8;;https://example.org/\x1b\\"},
      {"a link closed", "\x1b]8;;https://x/\x1b\\t\x1b]8;;\x1b\\", ""},
      {"a link with an id, ended by BEL", "\x1b[1m\x1b]8;id=1;http://x/\a",
       "\x1b[1m\x1b]8;id=1;http://x/\a"},
      {"a string left open is never written", "\x1b]8;;http://x/ open", ""},
      {"more than 16 numbers go in two sequences",
       "\x1b[0;1;3;4;5;7;8;9;53m\x1b[38;2;1;2;3;48;2;4;5;6m\x1b[58;5;9m",
       "\x1b[0;1;3;4;5;7;8;9;53;38;2;1;2;3m\x1b[48;2;4;5;6;58;5;9m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reduced(c.line), c.prefix);
  }
}

// The colour takes bytes 2 to 6 and the reset bytes 9 to 12. A row starting at 2 or 9 begins with
// the sequence itself, which is then not in its prefix; at 7 or 13 it is. Offset 100, past the
// line's 15 bytes, gives the state at its end.
TEST(RowPrefix, OnlyWhatComesBeforeTheRow) {
  const std::string line = "ab\x1b[31mcd\x1b[0mef";
  EXPECT_EQ(row_prefix(line, 0), "");
  EXPECT_EQ(row_prefix(line, 2), "");
  EXPECT_EQ(row_prefix(line, 7), "\x1b[31m");
  EXPECT_EQ(row_prefix(line, 9), "\x1b[31m");
  EXPECT_EQ(row_prefix(line, 13), "\x1b[0m");
  EXPECT_EQ(row_prefix(line, 100), "\x1b[0m");
}

// A one-row libvterm terminal, read cell by cell.
class Row {
 public:
  explicit Row(int columns) : vt_(vterm_new(1, columns), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  void feed(std::string_view bytes) {
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  VTermScreenCell cell(int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{0, column}, &cell);
    return cell;
  }

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  // Belongs to vt_ and is released with it, so it needs no deleter of its own.
  VTermScreen* screen_ = nullptr;
};

// Copies the attribute bit-fields into a vector that gtest can print. Underline is a number and
// not a flag, so 4 and 4:3 give different text.
std::string describe(const VTermScreenCell& cell) {
  const VTermScreenCellAttrs& a = cell.attrs;
  return ::testing::PrintToString(
      std::vector<unsigned>{a.bold, a.underline, a.italic, a.blink, a.reverse, a.strike});
}

// The first code point is enough because the lines drawn hold just the letters a to z.
bool same_look(const VTermScreenCell& a, const VTermScreenCell& b) {
  return describe(a) == describe(b) && vterm_color_is_equal(&a.fg, &b.fg) &&
         vterm_color_is_equal(&a.bg, &b.bg) && a.chars[0] == b.chars[0];
}

std::string random_sgr(std::mt19937& random) {
  // Each entry is picked whole, so a colour is never split from its arguments. A reset is here in
  // both spellings, 0 and empty.
  static const char* const kParameters[] = {"0",
                                            "",
                                            "1",
                                            "2",
                                            "22",
                                            "3",
                                            "23",
                                            "4",
                                            "4:3",
                                            "24",
                                            "5",
                                            "25",
                                            "7",
                                            "27",
                                            "8",
                                            "28",
                                            "9",
                                            "29",
                                            "31",
                                            "39",
                                            "92",
                                            "44",
                                            "49",
                                            "103",
                                            "38;5;208",
                                            "48;5;17",
                                            "38;2;10;20;30",
                                            "48;2;0;0;0",
                                            "38:2::1:2:3",
                                            "53",
                                            "55",
                                            "10"};
  std::string sequence = "\x1b[";
  // One to three parameters share a sequence; picking 1, empty and 31 gives 1;;31, with a reset in
  // the middle.
  const std::size_t count = 1 + random() % 3;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) sequence += ';';
    sequence += kParameters[random() % std::size(kParameters)];
  }
  return sequence + "m";
}

TEST(RowPrefix, EveryRowDrawnAloneLooksAsItDoesInTheWholeLine) {
  // The fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 random(34);
  for (int n = 0; n < 300; ++n) {
    std::string line;
    std::size_t columns = 0;
    // Counts letters alone, since a sequence takes no cell: the line ends at 120 columns whatever
    // its length in bytes.
    while (columns < 120) {
      if (random() % 3 == 0) line += random_sgr(random);
      const char c = static_cast<char>('a' + random() % 26);
      line += c;
      ++columns;
    }
    // What earlier lines left in force, which a prefix without a reset keeps.
    const std::string before = random_sgr(random) + random_sgr(random);
    // As wide as the line, so nothing wraps and a letter's index is its column.
    Row whole(static_cast<int>(columns));
    whole.feed(before + line);
    for (const std::uint16_t width : {7, 16, 40}) {
      std::vector<std::size_t> starts;
      row_starts(line, width, starts);
      for (std::size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "line " << n << ", width " << width << ", row " << i
                                          << ": " << ::testing::PrintToString(line));
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : line.size();
        Row alone(width);
        // Both terminals start from the same earlier attributes, so a prefix that fails to
        // override or keep one of them shows up as a different cell.
        alone.feed(before + row_prefix(line, starts[i]) + line.substr(starts[i], end - starts[i]));
        // The last row can be short: at width 7, row 17 starts at letter 119 and has one cell to
        // compare.
        for (int column = 0; column < width && i * width + column < columns; ++column) {
          const auto inside = whole.cell(static_cast<int>(i * width) + column);
          const auto drawn = alone.cell(column);
          ASSERT_TRUE(same_look(inside, drawn))
              << "column " << column << ": " << describe(inside) << " against " << describe(drawn);
        }
      }
    }
  }
}

}  // namespace
}  // namespace scrivel
