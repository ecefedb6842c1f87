// SPDX-License-Identifier: MIT
// The key decoder, fed the bytes terminals send, one read at a time.
#include "keys.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scrivel {

// Readable failure messages for the events compared below, with the enums by name. Found by
// argument-dependent lookup, so they live in the events' namespace.
void PrintTo(const KeyPress& press, std::ostream* os);
void PrintTo(const MouseEvent& mouse, std::ostream* os);

namespace {

// In the order of Key::Code.
constexpr std::string_view kCodeNames[] = {
    "Backspace", "Enter", "Left",    "Right",  "Up",     "Down",     "Home", "End",  "PageUp",
    "PageDown",  "Tab",   "BackTab", "Delete", "Insert", "Function", "Char", "Null", "Esc",
};
// Esc has to stay the last enumerator. The table's length is checked against it alone, so a code
// added after Esc would pass here and index past the end of the table. A change of order is not
// caught either, so the names must be kept in step by hand.
static_assert(std::size(kCodeNames) == static_cast<std::size_t>(Key::Code::Esc) + 1);

// In the order of MouseAction.
constexpr std::string_view kActionNames[] = {"Press", "Release", "Move"};
// The same bargain as for the key codes: Move must stay last for this check to cover the table.
static_assert(std::size(kActionNames) == static_cast<std::size_t>(MouseAction::Move) + 1);

// Joins the names of the set flags with '|', in the order of the list below and not in the order
// they were combined: kAlt | kShift gives "Shift|Alt".
std::string names_of(Modifiers modifiers) {
  std::string names;
  for (const auto& [flag, name] :
       {std::pair{Modifiers::Shift, "Shift"}, std::pair{Modifiers::Control, "Control"},
        std::pair{Modifiers::Alt, "Alt"}}) {
    if (!contains(modifiers, flag)) continue;
    if (!names.empty()) names += '|';
    names += name;
  }
  // No flag set leaves the string empty, which would be easy to miss in a failure message, so it
  // is spelled out as "None".
  return names.empty() ? "None" : names;
}

}  // namespace

// Writes the character's code point in hexadecimal, so an unprintable one can still be read:
// ch('q') shows as value U+71. std::hex stays on in a stream, so std::dec puts it back before the
// caller's stream is used for anything else.
void PrintTo(const KeyPress& press, std::ostream* os) {
  *os << "KeyPress{" << kCodeNames[static_cast<std::size_t>(press.key.code)] << ", value U+"
      << std::hex << static_cast<std::uint32_t>(press.key.value) << std::dec << ", "
      << names_of(press.modifiers) << "}";
}
// The button is cast to int because a stream writes an eight-bit integer as a character: button 0
// would come out as a NUL byte and 64 as '@'.
void PrintTo(const MouseEvent& mouse, std::ostream* os) {
  *os << "MouseEvent{" << kActionNames[static_cast<std::size_t>(mouse.action)] << ", button "
      << static_cast<int>(mouse.button) << ", column " << mouse.column << ", row " << mouse.row
      << ", " << names_of(mouse.modifiers) << "}";
}

namespace {

using Events = std::vector<TerminalEvent>;

constexpr Modifiers kNone = Modifiers::None;
constexpr Modifiers kShift = Modifiers::Shift;
constexpr Modifiers kControl = Modifiers::Control;
constexpr Modifiers kAlt = Modifiers::Alt;

// Returns the common event type, not KeyPress, so that key presses and mouse events can stand in
// one expected list.
TerminalEvent press(Key key, Modifiers modifiers = kNone) {
  return KeyPress{key, modifiers};
}
// The modifiers are taken as given and nothing is worked out from the character. The decoder
// reports Shift with an upper-case letter, so an expected Q must be written ch('Q', kShift);
// ch('Q') would not match.
TerminalEvent ch(char32_t c, Modifiers modifiers = kNone) {
  return KeyPress{Key::character(c), modifiers};
}
TerminalEvent fn(std::uint8_t number, Modifiers modifiers = kNone) {
  return KeyPress{Key::function(number), modifiers};
}
// Column and row count from 0 here, while the reports in the table count from 1: "10;5" is column
// 9, row 4. The button is what remains of the report's first number once the modifier and motion
// bits are taken out. 61 is 32 + 16 + 8 + 4 + 1, so it is a Move of button 1 with Control, Alt and
// Shift. The wheel's 64 and 65 stay as they are.
TerminalEvent mouse(MouseAction action, std::uint8_t button, std::uint16_t column,
                    std::uint16_t row, Modifiers modifiers = kNone) {
  return MouseEvent{action, button, column, row, modifiers};
}

// Each string in `reads` goes to the decoder in a call of its own, so where a case splits its
// bytes is part of what it tests. `events` is the total over all the reads. The reads are
// std::string, not const char*, so that one can hold a NUL byte.
struct DecodeCase {
  const char* name;
  std::vector<std::string> reads;
  Events events;
};

// Every case reads as a user's key presses arriving in the given reads, with no flush.
const DecodeCase kCases[] = {
    // The pager's own keys.
    {"carriage return is Enter", {"\r"}, {press(Key::Enter)}},
    {"arrows up and down", {"\x1b[A\x1b[B"}, {press(Key::Up), press(Key::Down)}},
    {"Home in three forms",
     {"\x1b[H\x1b[1~\x1b[7~"},
     {press(Key::Home), press(Key::Home), press(Key::Home)}},
    {"End in three forms",
     {"\x1b[F\x1b[4~\x1b[8~"},
     {press(Key::End), press(Key::End), press(Key::End)}},
    {"page up and down", {"\x1b[5~\x1b[6~"}, {press(Key::PageUp), press(Key::PageDown)}},
    {"ESC ESC then a character", {"\x1b\x1bx"}, {press(Key::Esc), ch('x')}},
    {"keys in one read", {"jk\x1b[6~q"}, {ch('j'), ch('k'), press(Key::PageDown), ch('q')}},

    // Characters.
    {"lower-case letter", {"q"}, {ch('q')}},
    {"upper-case letter carries Shift", {"Q"}, {ch('Q', kShift)}},
    {"space, digit and punctuation", {" 7~"}, {ch(' '), ch('7'), ch('~')}},
    {"two-byte UTF-8", {"\xc3\xa9"}, {ch(U'é')}},
    {"three-byte UTF-8", {"\xe2\x82\xac"}, {ch(U'€')}},
    {"four-byte UTF-8", {"\xf0\x9f\x98\x80"}, {ch(U'😀')}},

    // Control bytes.
    {"0x03 is c with Control", {"\x03"}, {ch('c', kControl)}},
    {"line feed is j with Control", {"\x0a"}, {ch('j', kControl)}},
    {"0x0B is k with Control", {"\x0b"}, {ch('k', kControl)}},
    {"0x11 is q with Control", {"\x11"}, {ch('q', kControl)}},
    {"first and last Control letters", {"\x01\x1a"}, {ch('a', kControl), ch('z', kControl)}},
    {"0x08 is h with Control", {"\x08"}, {ch('h', kControl)}},
    {"Control with \\ ] ^ _",
     {"\x1c\x1d\x1e\x1f"},
     {ch('\\', kControl), ch(']', kControl), ch('^', kControl), ch('_', kControl)}},
    {"tab", {"\t"}, {press(Key::Tab)}},
    {"0x7F is Backspace", {"\x7f"}, {press(Key::Backspace)}},
    {"0x00 is Null", {std::string(1, '\0')}, {press(Key::Null)}},

    // ESC in front of a key adds Alt.
    {"Alt with q", {"\x1bq"}, {ch('q', kAlt)}},
    {"Control and Alt with c", {"\x1b\x03"}, {ch('c', kControl | kAlt)}},
    {"Alt with an upper-case letter", {"\x1bQ"}, {ch('Q', kShift | kAlt)}},
    {"Alt with Enter", {"\x1b\r"}, {press(Key::Enter, kAlt)}},
    {"Alt with Backspace", {"\x1b\x7f"}, {press(Key::Backspace, kAlt)}},
    {"Alt with a UTF-8 character", {"\x1b\xc3\xa9"}, {ch(U'é', kAlt)}},
    {"Alt with a sequence key", {"\x1b\x1b[A"}, {press(Key::Up, kAlt)}},
    {"Alt with an SS3 key", {"\x1b\x1bOP"}, {fn(1, kAlt)}},
    {"Alt with a modified key", {"\x1b\x1b[1;5B"}, {press(Key::Down, kControl | kAlt)}},
    {"Alt with [ broken off", {"\x1b[\x03"}, {ch('[', kAlt), ch('c', kControl)}},

    // The other named keys.
    {"left and right", {"\x1b[D\x1b[C"}, {press(Key::Left), press(Key::Right)}},
    {"insert and delete", {"\x1b[2~\x1b[3~"}, {press(Key::Insert), press(Key::Delete)}},
    {"BackTab", {"\x1b[Z"}, {press(Key::BackTab)}},
    {"SS3 cursor keys",
     {"\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF"},
     {press(Key::Up), press(Key::Down), press(Key::Right), press(Key::Left), press(Key::Home),
      press(Key::End)}},
    {"F1 to F4", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {fn(1), fn(2), fn(3), fn(4)}},
    {"F1 to F4 VT220 style", {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~"}, {fn(1), fn(2), fn(3), fn(4)}},
    {"F5 to F12",
     {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
     {fn(5), fn(6), fn(7), fn(8), fn(9), fn(10), fn(11), fn(12)}},
    {"the gaps in the numbering are no keys", {"\x1b[16~\x1b[22~x"}, {ch('x')}},

    // xterm modifier parameters.
    {"every modifier parameter",
     {"\x1b[1;2A\x1b[1;3A\x1b[1;4A\x1b[1;5A\x1b[1;6A\x1b[1;7A\x1b[1;8A"},
     {press(Key::Up, kShift), press(Key::Up, kAlt), press(Key::Up, kShift | kAlt),
      press(Key::Up, kControl), press(Key::Up, kShift | kControl), press(Key::Up, kAlt | kControl),
      press(Key::Up, kShift | kAlt | kControl)}},
    {"modified Home and End",
     {"\x1b[1;2H\x1b[1;5F"},
     {press(Key::Home, kShift), press(Key::End, kControl)}},
    {"modified editing keys",
     {"\x1b[2;2~\x1b[3;5~\x1b[5;3~\x1b[6;5~"},
     {press(Key::Insert, kShift), press(Key::Delete, kControl), press(Key::PageUp, kAlt),
      press(Key::PageDown, kControl)}},
    {"modified function keys",
     {"\x1b[1;2P\x1b[1;5S\x1b[15;2~\x1b[24;8~"},
     {fn(1, kShift), fn(4, kControl), fn(5, kShift), fn(12, kShift | kAlt | kControl)}},
    {"unknown modifier parameter is no key", {"\x1b[1;9A\x1b[1;0Ax"}, {ch('x')}},

    // SGR mouse reports.
    {"mouse press and release at column 10, row 5",
     {"\x1b[<0;10;5M\x1b[<0;10;5m"},
     {mouse(MouseAction::Press, 0, 9, 4), mouse(MouseAction::Release, 0, 9, 4)}},
    {"mouse right button at the first cell",
     {"\x1b[<2;1;1M"},
     {mouse(MouseAction::Press, 2, 0, 0)}},
    {"mouse motion with the left button", {"\x1b[<32;3;4M"}, {mouse(MouseAction::Move, 0, 2, 3)}},
    {"mouse wheel up and down",
     {"\x1b[<64;1;1M\x1b[<65;1;1M"},
     {mouse(MouseAction::Press, 64, 0, 0), mouse(MouseAction::Press, 65, 0, 0)}},
    {"mouse with modifiers",
     {"\x1b[<4;1;1M\x1b[<8;1;1M\x1b[<16;1;1M\x1b[<61;7;8M"},
     {mouse(MouseAction::Press, 0, 0, 0, kShift), mouse(MouseAction::Press, 0, 0, 0, kAlt),
      mouse(MouseAction::Press, 0, 0, 0, kControl),
      mouse(MouseAction::Move, 1, 6, 7, kShift | kAlt | kControl)}},
    {"mouse at the largest position",
     {"\x1b[<0;65536;65536M"},
     {mouse(MouseAction::Press, 0, 65535, 65535)}},
    {"malformed mouse reports are no events",
     {"\x1b[<0;0;5M\x1b[<0;5;0M\x1b[<0;5M\x1b[<0;1;2;3M\x1b[<256;1;1M\x1b[<0;65537;1M"
      "\x1b[<0;;1M\x1b[<;1;1M\x1b[<0;1;1Xq"},
     {ch('q')}},

    // Sequences cut between reads.
    {"CSI cut after its introducer", {"\x1b[", "A"}, {press(Key::Up)}},
    {"CSI cut inside its parameters", {"\x1b[1;", "5A"}, {press(Key::Up, kControl)}},
    {"CSI in many reads", {"\x1b[", "2", "4", ";", "5", "~"}, {fn(12, kControl)}},
    {"SS3 cut", {"\x1bO", "P"}, {fn(1)}},
    {"UTF-8 cut", {"\xe2\x82", "\xac"}, {ch(U'€')}},
    {"UTF-8 cut after a character", {"a\xf0", "\x9f\x98", "\x80"}, {ch('a'), ch(U'😀')}},
    {"Alt with a cut UTF-8 character", {"\x1b\xc3", "\xa9"}, {ch(U'é', kAlt)}},
    {"Alt with a cut sequence key", {"\x1b\x1b[", "B"}, {press(Key::Down, kAlt)}},
    {"mouse report cut", {"\x1b[<0;1", "0;5M"}, {mouse(MouseAction::Press, 0, 9, 4)}},
    {"arrow cut after its ESC", {"\x1b", "[B"}, {press(Key::Down)}},
    {"Alt cut after its ESC", {"\x1b", "x"}, {ch('x', kAlt)}},
    {"ESC ESC cut between them", {"\x1b", "\x1bx"}, {press(Key::Esc), ch('x')}},

    // Bytes that form no key, then keys.
    {"unknown CSI is used whole", {"\x1b[99~q"}, {ch('q')}},
    {"CSI with private parameters and intermediates",
     {"\x1b[?1;2c\x1b[>4;1 q\x1b[A"},
     {press(Key::Up)}},
    {"unknown SS3 is used whole", {"\x1bO~j"}, {ch('j')}},
    {"CSI broken off by a control byte", {"\x1b[12\x03"}, {ch('c', kControl)}},
    {"CSI broken off by ESC", {"\x1b[1;\x1b[B"}, {press(Key::Down)}},
    {"CSI broken off by a UTF-8 character", {"\x1b[3\xc3\xa9"}, {ch(U'é')}},
    {"ESC ESC before an unknown CSI", {"\x1b\x1b[99~k"}, {press(Key::Esc), ch('k')}},
    {"ESC ESC before a mouse report",
     {"\x1b\x1b[<0;1;1M"},
     {press(Key::Esc), mouse(MouseAction::Press, 0, 0, 0)}},
    {"mouse report of the longest length a key may have",
     {"\x1b[<" + std::string(24, '0') + ";1;1M"},
     {mouse(MouseAction::Press, 0, 0, 0)}},
    {"sequence longer than any key", {"\x1b[<" + std::string(25, '0') + ";1;1Mq"}, {ch('q')}},
    {"ESC ESC before a sequence longer than any key",
     {"\x1b\x1b[" + std::string(40, '1') + "~j"},
     {press(Key::Esc), ch('j')}},

    // Invalid UTF-8: each bad byte is dropped alone.
    {"byte that never starts UTF-8", {"\xff\xfe"}, {}},
    {"stray continuation byte", {"\x80q"}, {ch('q')}},
    {"cut character followed by ASCII", {"\xe2\x82q"}, {ch('q')}},
    {"cut character followed by a character", {"\xe2\xc3\xa9"}, {ch(U'é')}},
    {"cut character followed by a sequence", {"\xe2\x1b[A"}, {press(Key::Up)}},
    {"overlong encoding",
     {"\xc0\xaf"
      "b"},
     {ch('b')}},
    {"surrogate",
     {"\xed\xa0\x80"
      "c"},
     {ch('c')}},
    {"beyond U+10FFFF",
     {"\xf4\x90\x80\x80"
      "d"},
     {ch('d')}},
    {"ESC before an invalid byte is Esc", {"\x1b\xffq"}, {press(Key::Esc), ch('q')}},
    {"cut character completed wrongly in the next read", {"\xe2\x82", "q"}, {ch('q')}},
};

// Feeds the reads in order to one decoder, which carries an unfinished key from one call to the
// next, and gathers the events in one list. It does not flush, and the decoder belongs to the
// caller, who can then ask whether something is still held.
Events decode_reads(KeyDecoder& decoder, const std::vector<std::string>& reads) {
  Events events;
  for (const auto& read : reads) decoder.decode(read, events);
  return events;
}

// Besides the events, each case must leave nothing pending. A case whose last bytes are still
// open, such as a lone ESC, therefore does not belong in kCases but among the flush cases below.
TEST(KeyDecoder, DecodesTheBytesTerminalsSend) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    EXPECT_EQ(decode_reads(decoder, c.reads), c.events);
    EXPECT_FALSE(decoder.has_pending());
  }
}

// Whatever came before, the next key decodes the same: garbage never puts the decoder out of
// step.
TEST(KeyDecoder, GarbageBeforeAKeyChangesNothing) {
  // Each piece must be unable to join with the bytes after it, or the expected events would
  // change. \xed\xa0 meets this although it looks like a cut character: it begins a surrogate,
  // which no third byte can make valid, so even the case that starts with the stray byte \x80
  // cannot complete it.
  const std::string garbage[] = {"\x1b[99;1$~", "\xff", "\xed\xa0", "\x1b[12\x07", "\x1bO~"};
  for (const auto& g : garbage) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(::testing::PrintToString(g));
      KeyDecoder decoder;
      auto reads = c.reads;
      // The garbage goes into the first read itself, so it reaches the decoder in the same call as
      // the start of the key. The cuts between the later reads stay where the case put them.
      reads.front().insert(0, g);
      // Four of the five pieces add no event. The one ending in 0x07 adds g with Control, as 0x07
      // + 0x60 is 0x67, the code of 'g', and it comes before the case's own events.
      Events expected = c.events;
      // A control byte that breaks off a sequence is a key of its own.
      if (g.back() == '\x07') expected.insert(expected.begin(), ch('g', kControl));
      EXPECT_EQ(decode_reads(decoder, reads), expected);
    }
  }
}

// However the same bytes are cut into reads, they give the same events.
TEST(KeyDecoder, ReadsCutAnywhereDecodeAsOne) {
  // The reference is what the decoder itself makes of all the bytes in one read, not the table's
  // events. The test therefore compares two ways of cutting and leaves the right answer to the
  // table test above.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (const auto& read : c.reads) bytes += read;
    Events whole;
    KeyDecoder one_read;
    one_read.decode(bytes, whole);
    one_read.flush(whole);
    // The cut runs from 1 to size - 1, so neither part is empty: "\x1b[A" is cut after the ESC and
    // after the '['. A case of a single byte has no cut to try.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      SCOPED_TRACE(cut);
      KeyDecoder decoder;
      Events events;
      decoder.decode(bytes.substr(0, cut), events);
      // There is no flush between the two parts. With the cut right after an ESC, a decoder that
      // reported Esc at the end of the read would turn an arrow key into Esc, '[' and 'A'.
      decoder.decode(bytes.substr(cut), events);
      decoder.flush(events);
      EXPECT_EQ(events, whole);
    }
  }
}

// `held` may begin with whole keys, but it must end in an unfinished one, since the test demands
// that something is pending before it flushes.
struct FlushCase {
  const char* name;
  std::string held;
  Events events;
};

// A flush settles what more bytes would have settled. ESC followed by '[' or 'O' could have begun
// a sequence, so it is now read as Alt with that character, and O brings Shift as any upper-case
// letter does. A sequence already into its parameters has no such reading and gives nothing. After
// ESC a cut character is dropped, but the ESC still counts as a key.
TEST(KeyDecoder, FlushDecodesWhatIsHeldAsItStands) {
  const FlushCase cases[] = {
      {"lone ESC is Esc", "\x1b", {press(Key::Esc)}},
      {"ESC after a key", "j\x1b", {ch('j'), press(Key::Esc)}},
      {"ESC ESC is one Esc", "\x1b\x1b", {press(Key::Esc)}},
      {"ESC [ is Alt with [", "\x1b[", {ch('[', kAlt)}},
      {"ESC O is Alt with O", "\x1bO", {ch('O', kShift | kAlt)}},
      {"unfinished CSI is no key", "\x1b[1;5", {}},
      {"unfinished mouse report is no event", "\x1b[<0;10;", {}},
      {"ESC ESC [ is Esc and [", "\x1b\x1b[", {press(Key::Esc), ch('[')}},
      {"cut UTF-8 is dropped", "\xf0\x9f\x98", {}},
      {"Alt with cut UTF-8 is Esc", "\x1b\xc3", {press(Key::Esc)}},
      {"keys before the cut one come at once", "ab\x1b[", {ch('a'), ch('b'), ch('[', kAlt)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    Events events;
    decoder.decode(c.held, events);
    // Without this check a case that decoded completely by itself would pass without testing the
    // flush.
    EXPECT_TRUE(decoder.has_pending());
    decoder.flush(events);
    EXPECT_EQ(events, c.events);
    EXPECT_FALSE(decoder.has_pending());

    // 'A' is chosen because it would finish an arrow key. Had the flush left "\x1b[" behind, this
    // would decode as Up and not as A with Shift.
    Events after;
    decoder.decode("A", after);
    EXPECT_EQ(after, Events{ch('A', kShift)});
  }
}

// Flushes once before any byte has come and once after a whole key, so neither the initial state
// nor a finished sequence may yield an extra event.
TEST(KeyDecoder, FlushWithNothingHeldGivesNothing) {
  KeyDecoder decoder;
  Events events;
  decoder.flush(events);
  decoder.decode("\x1b[A", events);
  decoder.flush(events);
  EXPECT_EQ(events, Events{press(Key::Up)});
}

// Garbage that never ends must not make the decoder hold more and more.
TEST(KeyDecoder, EndlessSequenceIsDroppedUpToItsEnd) {
  KeyDecoder decoder;
  Events events;
  decoder.decode("\x1b[", events);
  // Each call adds 10 bytes, 100,000 in all, without a final byte. The decoder must stay inside
  // the sequence all the while, which the check after the loop shows by something still being
  // pending.
  for (int i = 0; i < 10000; ++i) decoder.decode("1;2;3;4;5;", events);
  EXPECT_TRUE(decoder.has_pending());
  // The 7 is still a parameter and '~' is the final byte that ends the dropped sequence. q and the
  // arrow after it are keys again, although they come in the same read.
  decoder.decode("7~q\x1b[A", events);
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma between the two events would split the macro's argument.
  EXPECT_EQ(events, (Events{ch('q'), press(Key::Up)}));
  EXPECT_FALSE(decoder.has_pending());
}

// The flush must also end the dropping of an overlong sequence. If it did not, the q that follows
// would be taken as the sequence's final byte and lost.
TEST(KeyDecoder, EndlessSequenceEndsAtFlush) {
  KeyDecoder decoder;
  Events events;
  // This is 1002 bytes. The longest mouse report that kCases accepts is 3 + 24 + 5 = 32 bytes, and
  // one more zero makes it too long, so the decoder is well into dropping here.
  decoder.decode("\x1b[" + std::string(1000, '1'), events);
  decoder.flush(events);
  decoder.decode("q", events);
  EXPECT_EQ(events, Events{ch('q')});
}

// A control byte breaks off an overlong sequence just as it does a short one: it is not swallowed
// with the rest but gives its own key, and no flush is needed to get out of the dropping.
TEST(KeyDecoder, EndlessSequenceBrokenOffByAControlByte) {
  KeyDecoder decoder;
  Events events;
  decoder.decode("\x1b[" + std::string(1000, '1'), events);
  decoder.decode("\x03", events);
  EXPECT_EQ(events, Events{ch('c', kControl)});
  EXPECT_FALSE(decoder.has_pending());
}

}  // namespace
}  // namespace scrivel
