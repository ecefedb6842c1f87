// SPDX-License-Identifier: MIT
// Nothing in a file or its name reaches the terminal as a control sequence, and the output is
// always valid UTF-8.
#include <gtest/gtest.h>

#include <utf8cpp/utf8.h>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "screen.hpp"
#include "text.hpp"
#include "tinct_run.hpp"
#include "visible.hpp"

namespace tinct::testing {
namespace {

using scrivel::testing::VtermScreen;

// Passes control characters and broken encodings through every route the tests cover: file
// content, file names, and the names in theme and syntax definitions. Most tests run tinct and
// compare its output with the expected caret notation or replacement characters. Coloured output
// is checked twice, once with its SGR sequences stripped and once as painted on an emulated
// screen. Two tests call decode_text directly, which makes it cheap to try many byte combinations
// against the UTF-8 library. The table rows share one type, except in the last test, which needs
// arguments and an environment for each row.
struct Case {
  std::string name;
  std::string input;
  // Most tests add the final line feed to this themselves, but LineEnds gives the whole output
  // here.
  std::string shown;
};

// Control characters in content, as the plain output shows them.
const std::vector<Case> kControls = {
    {"title change (OSC 0)", "\x1b]0;pwned\x07", "^[]0;pwned^G"},
    {"clipboard write (OSC 52)", "\x1b]52;c;ZWNobyBoaQ==\x1b\\", "^[]52;c;ZWNobyBoaQ==^[\\"},
    {"screen clear (CSI)", "\x1b[2J\x1b[H", "^[[2J^[[H"},
    {"colour (SGR)", "\x1b[31mred", "^[[31mred"},
    {"C1 CSI",
     "\xC2\x9B"
     "2J",
     "M-^[2J"},
    {"C1 OSC",
     "\xC2\x9D"
     "0;x\xC2\x9C",
     "M-^]0;xM-^\\"},
    {"backspace and bell", "a\bb\a", "a^Hb^G"},
    {"delete", "x\x7fy", "x^?y"},
    {"carriage return inside a line", "over\rwrite", "over^Mwrite"},
    {"vertical tab and form feed", "\v\f", "^K^L"},
};

// A control byte is shown as ^ and the character 0x40 away: ESC, 0x1B, gives 0x5B, which is "[".
// U+009B is 0x80 above ESC, so it gets M- in front and becomes M-^[.
TEST(Controls, ShowInCaretNotation) {
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.name);
    const auto run = run_tinct({"--style=plain", "--color=never", "-"}, {}, c.input + "\n");
    EXPECT_EQ(run.out, c.shown + "\n");
  }
}

TEST(Controls, WithColourTheOnlyEscapesAreSgrAndTheScreenShowsTheText) {
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.name);
    const auto run = run_tinct({"--style=full", "--force-colorization", "--terminal-width=40", "-"},
                               {}, "x\n" + c.input + "\n");
    const std::string stripped = without_sgr(run.out);
    // Only SGR sequences have been stripped, so an ESC still here would begin some other sequence.
    EXPECT_EQ(stripped.find('\x1b'), std::string::npos);
    // The byte is unsigned because a signed char would make the bytes of multi-byte characters
    // negative, and so below 0x20.
    for (unsigned char byte : stripped) EXPECT_FALSE(byte < 0x20 && byte != '\n') << int(byte);
    // Both bytes of a C1 control are 0x80 or above, so the loop above does not catch it.
    EXPECT_EQ(stripped.find("\xC2\x9B"), std::string::npos);

    VtermScreen screen(10, 40);
    std::string painted = run.out;
    // The screen needs a carriage return to go back to the first column. The step of 2 passes the
    // inserted CR and its line feed; a step of 1 would find the same line feed again and never
    // end.
    for (std::size_t at = 0; (at = painted.find('\n', at)) != std::string::npos; at += 2) {
      painted.replace(at, 1, "\r\n");
    }
    screen.feed(painted);
    // The longest row takes 7 cells of gutter and 23 of text, which fits in 40, so nothing wraps.
    EXPECT_EQ(screen.row(4), "   2 │ " + c.shown) << screen.text();
  }
}

TEST(Controls, CaretNotationIsDimWithColour) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // escape.
  const auto run = run_tinct({"--style=plain", "--force-colorization", "-"}, {},
                             "a\x1b"
                             "b\n");
  EXPECT_NE(run.out.find("\x1b[2m^["), std::string::npos) << run.out;
}

TEST(Names, ControlCharactersInAFileNameAreShownInCaretNotation) {
  Scratch scratch;
  const std::string path = scratch.write("evil\x1b]0;title\x07name", "x\n");
  // Wrapping is off so that a long scratch path stays on one row.
  const auto plain = run_tinct({"--style=header", "--color=never", "--wrap=never", path});
  // The directory is kept with its slash, so expected lines can be built by adding a name.
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  EXPECT_EQ(plain.out, "File: " + dir + "evil^[]0;title^Gname\nx\n");

  const auto coloured = run_tinct({"--style=header", "--force-colorization", "--wrap=never", path});
  EXPECT_EQ(coloured.out.find("\x1b]"), std::string::npos);
  // SGR 22 ends dim but ends bold as well, so bold is switched on again for the rest of the name.
  EXPECT_NE(coloured.out.find("evil\x1b[2m^[\x1b[22m\x1b[1m]0;title"), std::string::npos)
      << coloured.out;

  // The name in an error message goes to standard error and must be shown in the same notation.
  const auto missing = run_tinct({"--color=never", dir + "gone\x1b[2J"});
  EXPECT_EQ(missing.err, "tinct: " + dir + "gone^[[2J: No such file or directory\n");
}

TEST(Names, InvalidUtf8InAFileNameBecomesReplacementCharacters) {
  Scratch scratch;
  const std::string path = scratch.write("bad\xFF.txt", "x\n");
  const auto run = run_tinct({"--style=header", "--color=never", "--wrap=never", path});
  // The last 5 bytes of the path are the invalid byte and ".txt"; they are cut off and put back
  // with the replacement character.
  EXPECT_TRUE(
      run.out.starts_with("File: " + path.substr(0, path.size() - 5) + "\xEF\xBF\xBD.txt\n"))
      << run.out;
}

TEST(Encoding, OutputIsAlwaysValidUtf8) {
  const std::string r = "\xEF\xBF\xBD";
  // One broken sequence gives one replacement, not one for each byte: ED A0 80 becomes a single
  // U+FFFD. In UTF-16LE the bytes E5 65 are U+65E5, and the units D83D DE00 join into U+1F600.
  // Strings holding zero bytes are given their length, or they would end at the first one.
  const std::vector<Case> cases = {
      {"stray continuation byte", "a\x80z", "a" + r + "z"},
      {"invalid lead byte", "a\xFFz", "a" + r + "z"},
      {"overlong slash", "a\xC0\xAFz", "a" + r + "z"},
      {"encoded surrogate", "a\xED\xA0\x80z", "a" + r + "z"},
      {"beyond U+10FFFF", "a\xF4\x90\x80\x80z", "a" + r + "z"},
      {"sequence cut by the line end", "a\xE6\x97", "a" + r},
      {"valid", "né 日本", "né 日本"},
      {"UTF-8 byte order mark dropped", "\xEF\xBB\xBFhello", "hello"},
      {"UTF-16LE", std::string("\xFF\xFEh\0i\0 \0\xE5\x65", 10), "hi 日"},
      {"UTF-16BE", std::string("\xFE\xFF\0h\0i\0 \x65\xE5", 10), "hi 日"},
      {"UTF-16LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"UTF-16LE unpaired surrogate", std::string("\xFF\xFE\x3D\xD8x\0", 6), r + "x"},
      {"UTF-16LE odd last byte", std::string("\xFF\xFEh\0i", 5), "h" + r},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = run_tinct({"--style=plain", "--color=never", "-"}, {}, c.input);
    EXPECT_TRUE(utf8::is_valid(run.out.begin(), run.out.end()));
    // The inputs have no final line feed, so the one expected here is added by tinct.
    EXPECT_EQ(run.out, c.shown + "\n");
  }
}

TEST(Encoding, LineEnds) {
  // Only the CR directly before the line feed belongs to the line end, so "a\r\r\n" keeps its
  // first CR and shows it as ^M.
  const std::vector<Case> cases = {
      {"CRLF", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"CRLF in UTF-16",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0b\0",
                   10),
       "a\nb\n"},
      {"no final line feed", "one\ntwo", "one\ntwo\n"},
      {"blank lines kept", "\n\n", "\n\n"},
      {"CR CR LF keeps one", "a\r\r\n", "a^M\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_tinct({"--style=plain", "--color=never", "-"}, {}, c.input).out, c.shown);
  }
}

TEST(Encoding, DecodeTextReplacesAsTheLibraryDoesOverTheWholeText) {
  // Every sequence of three of these pieces: ASCII next to lone leads, stray trail bytes, cut
  // and overlong sequences, at the start, the middle and the end.
  const std::vector<std::string> pieces = {"a",
                                           "\x80",
                                           "\xC3",
                                           "\xC3\xA9",
                                           "\xE6\x97",
                                           "\xE6\x97\xA5",
                                           "\xF0\x9F\x98",
                                           "\xFF",
                                           "\xC0\xAF",
                                           "\xED\xA0\x80",
                                           "\xF4\x90\x80\x80",
                                           "\n"};
  // Twelve pieces in three places make 1728 texts, so each kind of break meets each other kind on
  // either side.
  for (const auto& a : pieces) {
    for (const auto& b : pieces) {
      for (const auto& c : pieces) {
        const std::string text = a + b + c;
        std::string expected;
        utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(expected), 0xFFFD);
        EXPECT_EQ(decode_text(text).utf8, expected) << visible(text);
        // With room in the buffer, as a file read from disk has, the replacements are made in
        // place.
        std::string roomy = text;
        // A lone bad byte grows to the 3 bytes of U+FFFD, so the worst case is three times the
        // size. Three stray bytes become 9, well inside the 76 reserved.
        roomy.reserve(4 * text.size() + 64);
        EXPECT_EQ(decode_text(std::move(roomy)).utf8, expected) << visible(text);
      }
    }
  }
}

// Wide characters alone must neither be altered nor make the text count as binary.
TEST(Encoding, DecodeTextLeavesValidUtf8Untouched) {
  const std::string text = "ascii, then wide 日本語 and \xF0\x9F\x98\x80\n";
  EXPECT_EQ(decode_text(text).utf8, text);
  EXPECT_FALSE(decode_text(text).binary);
}

// Whether `text` holds ESC, BEL or a C1 control (U+0080 to U+009F, two bytes in UTF-8).
bool holds_raw_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == 0x1b || byte == 0x07) return true;
    // The mask keeps the top three bits, which are 100 just for 0x80 to 0x9F. So C2 9B counts as a
    // control, while C2 A9, a printable character, does not.
    if (byte == 0xc2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80)
      return true;
  }
  return false;
}

TEST(Safety, NamesOfThemesAndLanguagesFromTheUsersDataComeInCaretNotation) {
  Scratch scratch;
  const std::string data = scratch.path("data");
  const std::string dir = data + "/org.kde.syntax-highlighting";
  // The directories are made before the definitions are written into them.
  std::filesystem::create_directories(dir + "/themes");
  std::filesystem::create_directories(dir + "/syntax");
  scratch.write("data/org.kde.syntax-highlighting/themes/evil.theme",
                R"({"metadata": {"name": "Evil\u001b]0;pwned\u0007 \u009b31m", "revision": 1},
                    "text-styles": {"Normal": {"text-color": "#ffffff"}},
                    "editor-colors": {"BackgroundColor": "#000000"}})");
  // XML 1.0 allows no C0 control in a name, but the C1 ones.
  scratch.write("data/org.kde.syntax-highlighting/syntax/evil.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<language name=\"Evil\u009b31m\" section=\"Other\" extensions=\"*.evil\u009d0;t\""
                " version=\"1\" kateversion=\"5.0\"><highlighting><contexts>"
                "<context name=\"n\" attribute=\"Normal\" lineEndContext=\"#stay\"/></contexts>"
                "<itemDatas><itemData name=\"Normal\" defStyleNum=\"dsNormal\"/></itemDatas>"
                "</highlighting></language>\n");
  const std::string file = scratch.write("a.txt", "one\n");
  // The theme file spells its controls as JSON escapes, which become real characters only when
  // parsed; this is how the parsed name must be shown.
  const std::string theme = "Evil^[]0;pwned^G M-^[31m";
  struct Case {
    std::string name;
    Args args;
    EnvChanges env;
    std::string out_has;
    std::string err_has;
  };
  // The semicolon separates patterns, so the syntax file's extensions are listed as two,
  // *.evilM-^]0 and t. A theme name in an error is matched with the commas around it, so it must
  // appear whole within the list.
  const std::vector<Case> cases = {
      {"--list-themes", {"--list-themes"}, {}, "\n" + theme + "\n", ""},
      {"--list-languages", {"--list-languages"}, {}, "\nEvilM-^[31m: *.evilM-^]0, t\n", ""},
      {"unknown --theme", {"--theme=nope", file}, {}, "", ", " + theme + ", "},
      {"unknown TINCT_THEME",
       {"--force-colorization", file},
       {"TINCT_THEME=nope"},
       "",
       ", " + theme + ", "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // XDG_DATA_HOME makes tinct find the definitions written above, and each row adds its own
    // changes after it.
    EnvChanges env = {"XDG_DATA_HOME=" + data};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const auto run = run_tinct(c.args, env);
    // Colour sequences contain ESC themselves, so they are stripped from standard output first;
    // standard error must hold no raw control even as it is.
    EXPECT_FALSE(holds_raw_control(without_sgr(run.out)));
    EXPECT_FALSE(holds_raw_control(run.err)) << run.err;
    EXPECT_NE(run.out.find(c.out_has), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tinct::testing
