// SPDX-License-Identifier: MIT
// The content rules as exact bytes: what passes, what becomes a caret or a hex stand-in, what
// overstrikes turn into, and which lines go through uncopied.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "content.hpp"

namespace scrivel_program {
namespace {

using namespace std::string_literals;

// Reverse video around a run of stand-ins: ended by SGR 0 where nothing else is in force.
std::string marked(std::string_view text) {
  // An SGR without parameters means SGR 0, so this ends the reverse video and any other attribute.
  // It fits where none of the line's own attributes is on, as at the start of a line or after
  // plain text.
  return "\x1b[7m" + std::string(text) + "\x1b[m";
}
// The same after an SGR of the line's own, whose attributes stay.
std::string marked_in_colour(std::string_view text) {
  // SGR 27 ends reverse video and nothing else. After "\x1b[31mred\x01red" the second "red" must
  // still be red, which a full reset here would undo.
  return "\x1b[7m" + std::string(text) + "\x1b[27m";
}

// One line of input and the exact bytes expected for it. A case that leaves out `rules` runs under
// the defaults, where the tests expect colour to pass and hyperlinks to show as carets.
struct Case {
  const char* name;
  std::string raw;
  std::string shown;
  ContentRules rules = {};
};

// The result can point into `c.raw` instead of `scratch`, so both have to live until the
// comparison is done.
void expect_shown(const Case& c) {
  SCOPED_TRACE(c.name);
  std::string scratch;
  EXPECT_EQ(display_line(c.raw, c.rules, scratch), c.shown);
}

// Only ESC [ with digits, semicolons and colons up to a final m passes. Otherwise just the ESC
// becomes ^[ and the bytes after it stay as text. A line that ends with an attribute still on gets
// \x1b[m added: after "\x1b[1mb\x1b[22m\x1b[32mg" bold is off but green is not, while
// "\x1b[22;39m" ends both bold and red and nothing is added.
TEST(DisplayLine, ColourPassesAndOtherEscapesShowAsCarets) {
  // With colour off even a well-formed SGR shows its ESC as a caret, and no reset is added at the
  // end because no attribute was ever set.
  const ContentRules no_colour{.colour = false};
  // A hex escape takes every hex digit that follows it, so a letter such as c after \x1b has to
  // stand in a string literal of its own.
  const Case cases[] = {
      {"SGR", "\x1b[31mred\x1b[0m", "\x1b[31mred\x1b[0m"},
      {"SGR reset without params", "a\x1b[mb", "a\x1b[mb"},
      {"SGR with colons", "\x1b[38:2::1:2:3mX\x1b[39m", "\x1b[38:2::1:2:3mX\x1b[39m"},
      {"an erase is not SGR", "\x1b[2Jz", marked("^[") + "[2Jz"},
      {"a cursor move", "\x1b[1;1H", marked("^[") + "[1;1H"},
      {"a private SGR-like sequence", "\x1b[?25m", marked("^[") + "[?25m"},
      {"an SGR cut by the end of the line", "\x1b[31", marked("^[") + "[31"},
      {"ESC last", "a\x1b", "a" + marked("^[")},
      {"ESC ESC", "\x1b\x1b[1m", marked("^[") + "\x1b[1m\x1b[m"},
      {"a two-byte sequence",
       "\x1b"
       "c",
       marked("^[") + "c"},
      {"colour off", "\x1b[31mred", marked("^[") + "[31mred", no_colour},
      {"a colour left on ends with its line", "\x1b[31mred", "\x1b[31mred\x1b[m"},
      {"bold ended, a colour left on", "\x1b[1mb\x1b[22m\x1b[32mg",
       "\x1b[1mb\x1b[22m\x1b[32mg\x1b[m"},
      {"all ended by the line itself", "\x1b[1;31mx\x1b[22;39m", "\x1b[1;31mx\x1b[22;39m"},
  };
  for (const Case& c : cases) expect_shown(c);
}

// A backspace counts as an overstrike only between two characters that can share a cell. At either
// end of the line, after a tab or before a control character it shows as ^H.
TEST(DisplayLine, ControlCharactersShowInCaretNotation) {
  // The caret letter is the byte with bit 0x40 flipped: 0x01 gives A, 0x1f gives _ and 0x7f gives
  // ?. The NUL case needs the s suffix, since a plain literal would end at the NUL and leave an
  // empty string.
  const Case cases[] = {
      {"NUL", "\0"s, marked("^@")},
      {"a run of them, one mark", "\x01\x02\x1f", marked("^A^B^_")},
      {"after the line's colour, which stays on past the mark", "\x1b[31mred\x01red",
       "\x1b[31mred" + marked_in_colour("^A") + "red\x1b[m"},
      {"a mark before the colour and one after it", "\x01\x1b[1mb\x02",
       marked("^A") + "\x1b[1mb" + marked_in_colour("^B") + "\x1b[m"},
      {"DEL",
       "a\x7f"
       "b",
       "a" + marked("^?") + "b"},
      {"a lone CR", "a\rb", "a" + marked("^M") + "b"},
      {"a CR at the end of a line the split left", "a\r", "a" + marked("^M")},
      {"a backspace first", "\bx", marked("^H") + "x"},
      {"a backspace last", "x\b", "x" + marked("^H")},
      {"a backspace after a tab", "\t\bx", "\t" + marked("^H") + "x"},
      {"a backspace before a control", "x\b\x01", "x" + marked("^H^A")},
      {"BEL", "ding\a", "ding" + marked("^G")},
      {"form feed and vertical tab", "\f\v", marked("^L^K")},
      {"tabs stay", "a\tb\t", "a\tb\t"},
  };
  for (const Case& c : cases) expect_shown(c);
}

// A character struck over itself is bold, and one paired with an underscore in either order is
// underlined. "_\bX\bX" is both, and for any other pair the last character wins. Two underscores
// fit both rules, and bold is chosen.
TEST(DisplayLine, OverstrikesBecomeBoldAndUnderline) {
  // Neighbours with the same attributes share one pair of sequences, and a change between runs is
  // one SGR: "A\bA_\bb" goes from bold to underline with 22;4. Runs end with 22 or 24, not 0, so a
  // colour set by the line itself lasts, as the red around the bold B does.
  const Case cases[] = {
      {"bold", "N\bNA\bAM\bME\bE", "\x1b[1mNAME\x1b[22m"},
      {"underline", "_\bf_\bi_\bl_\be", "\x1b[4mfile\x1b[24m"},
      {"underline, the underscore second", "X\b_", "\x1b[4mX\x1b[24m"},
      {"bold underline", "_\bX\bX", "\x1b[1;4mX\x1b[22;24m"},
      {"struck three times", "X\bX\bX", "\x1b[1mX\x1b[22m"},
      {"an underscore struck by itself is bold", "_\b_", "\x1b[1m_\x1b[22m"},
      {"runs in a line as man writes them", "l\bls\bs [_\bO_\bP]",
       "\x1b[1mls\x1b[22m [\x1b[4mOP\x1b[24m]"},
      {"bold, then underline", "A\bA_\bb", "\x1b[1mA\x1b[22;4mb\x1b[24m"},
      {"text after a bold run", "B\bBye", "\x1b[1mB\x1b[22mye"},
      {"another character struck over shows the last", "a\bb", "b"},
      {"a bullet as groff strikes it", "+\bo", "o"},
      {"bold UTF-8", "\xc3\xa9\b\xc3\xa9", "\x1b[1m\xc3\xa9\x1b[22m"},
      {"an escape sequence ends the run", "A\bA\x1b[31mB\bB",
       "\x1b[1mA\x1b[22m\x1b[31m\x1b[1mB\x1b[22m\x1b[m"},
      {"a control character ends it too", "A\bA\x01", "\x1b[1mA\x1b[22m" + marked("^A")},
      {"a backspace onto an invalid byte", "A\b\xff", "A" + marked("^H<FF>")},
  };
  for (const Case& c : cases) expect_shown(c);
}

// Bytes that don't decode show one by one, even when they have the shape of a longer sequence: F4
// 90 80 80 would be U+110000, past the last code point. C1 controls are valid UTF-8 but a terminal
// may obey them, U+009B being a one-character CSI, so they show by code point.
TEST(DisplayLine, InvalidUtf8ShowsAsHexOneAByte) {
  const Case cases[] = {
      {"valid UTF-8 stays", "h\xc3\xa9llo \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80",
       "h\xc3\xa9llo \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80"},
      {"one byte",
       "a\xff"
       "b",
       "a" + marked("<FF>") + "b"},
      {"two bytes, one mark", "\xff\xfe", marked("<FF><FE>")},
      {"a sequence cut short", "\xe2\x82", marked("<E2><82>")},
      {"a sequence cut by ASCII", "\xe2\x82x", marked("<E2><82>") + "x"},
      {"a lone continuation byte", "\x80", marked("<80>")},
      {"an overlong form", "\xc0\x80", marked("<C0><80>")},
      {"a surrogate", "\xed\xa0\x80", marked("<ED><A0><80>")},
      {"past U+10FFFF", "\xf4\x90\x80\x80", marked("<F4><90><80><80>")},
      {"a C1 control character",
       "\xc2\x9b"
       "31m",
       marked("<U+009B>") + "31m"},
      {"NEL", "\xc2\x85", marked("<U+0085>")},
      {"a stand-in after a caret, one mark", "\x01\xff", marked("^A<FF>")},
  };
  for (const Case& c : cases) expect_shown(c);
}

// A link passes whole or not at all. If its end is missing, or its URI holds a control character,
// a blank or a non-ASCII byte, its ESC becomes a caret and the rest is shown by the usual rules.
// The URI itself may hold semicolons, as "y=1;2" does. A link still open at the end of the line
// gets a closing sequence.
TEST(DisplayLine, HyperlinksPassOnlyWhenAskedAndWellFormed) {
  const ContentRules links{.hyperlinks = true};
  // The two settings work apart: here the bold SGR shows as a caret while the link passes, and the
  // line ends with the link's closing sequence but no SGR reset.
  const ContentRules links_no_colour{.colour = false, .hyperlinks = true};
  const std::string esc = marked("^[");
  const Case cases[] = {
      {"off: carets", "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\",
       esc + "]8;;http://x" + esc + "\\link" + esc + "]8;;" + esc + "\\"},
      {"ended by ST", "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\",
       "\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", links},
      {"ended by BEL", "\x1b]8;;http://x\alink\x1b]8;;\a", "\x1b]8;;http://x\alink\x1b]8;;\a",
       links},
      {"with params", "\x1b]8;id=a:b=c;file:///tmp/x?y=1;2\x1b\\a\x1b]8;;\x1b\\",
       "\x1b]8;id=a:b=c;file:///tmp/x?y=1;2\x1b\\a\x1b]8;;\x1b\\", links},
      {"unterminated within the line", "\x1b]8;;http://x link", esc + "]8;;http://x link", links},
      {"a control character in the URI", "\x1b]8;;http://x\x01y\x1b\\a",
       esc + "]8;;http://x" + marked("^A") + "y" + esc + "\\a", links},
      {"a blank in the URI", "\x1b]8;;http://x y\x1b\\a", esc + "]8;;http://x y" + esc + "\\a",
       links},
      {"non-ASCII in the URI", "\x1b]8;;http://\xc3\xa9\x1b\\a",
       esc + "]8;;http://\xc3\xa9" + esc + "\\a", links},
      {"left open, closed at the end", "\x1b]8;;http://x\x1b\\a",
       "\x1b]8;;http://x\x1b\\a\x1b]8;;\x1b\\", links},
      {"closed, nothing added", "\x1b]8;;http://x\x1b\\a\x1b]8;;\x1b\\b",
       "\x1b]8;;http://x\x1b\\a\x1b]8;;\x1b\\b", links},
      {"another OSC is no link", "\x1b]0;title\a", esc + "]0;title" + marked("^G"), links},
      {"links without colour", "\x1b[1m\x1b]8;;u\x1b\\a", esc + "[1m\x1b]8;;u\x1b\\a\x1b]8;;\x1b\\",
       links_no_colour},
  };
  for (const Case& c : cases) expect_shown(c);
}

// The word-wise test of a plain line against every byte that is not plain, at every offset of
// lines shorter and longer than a word.
TEST(DisplayLine, OnlyPlainLinesGoThroughUncopied) {
  // The values sit at the edges of the plain range: 0x1f just below the blank, 0x7f just above the
  // tilde, 0x80 the first with the top bit set. 0xc3 starts a character that the blank or line end
  // after it cuts short.
  const char not_plain[] = {'\0', '\x01', '\x08', '\x1b', '\x1f', '\x7f', '\x80', '\xc3', '\xff'};
  std::string scratch;
  // With words of eight bytes, sizes 1 to 24 cover up to three whole words and every length of
  // tail. That makes 300 pairs of size and offset.
  for (std::size_t size = 1; size <= 24; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      std::string tabbed(size, 'x');
      tabbed[at] = '\t';
      // Both sides are char pointers, so the addresses are compared and not the text. They are
      // equal only if the returned view starts in the line itself.
      EXPECT_EQ(display_line(tabbed, {}, scratch).data(), tabbed.data()) << size << " " << at;
      for (const char byte : not_plain) {
        std::string line(size, ' ');
        line[at] = byte;
        EXPECT_NE(display_line(line, {}, scratch).data(), line.data())
            << "byte " << int(static_cast<unsigned char>(byte)) << " at " << at << " of " << size;
      }
    }
  }
  const std::string printable = " !~az09AZ{}|\t";
  EXPECT_EQ(display_line(printable, {}, scratch).data(), printable.data());
  // The empty line is compared by content, as the pointer of an empty view proves nothing.
  EXPECT_EQ(display_line("", {}, scratch), "");
}

TEST(DisplayLine, NamesShowStandInsWithoutEscapes) {
  EXPECT_EQ(printable_name("notes.txt"), "notes.txt");
  EXPECT_EQ(printable_name("a\x1b[31mb"), "a^[[31mb");
  EXPECT_EQ(printable_name("tab\there\n"), "tab^Ihere^J");
  EXPECT_EQ(printable_name("\xff\xc3\xa9\xc2\x9b"), "<FF>\xc3\xa9<U+009B>");
}

}  // namespace
}  // namespace scrivel_program
