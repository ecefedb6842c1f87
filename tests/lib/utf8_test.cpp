// SPDX-License-Identifier: MIT
// Stepping over UTF-8 characters, valid or not, and reading one that a read cut short.
#include "utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using scrivel::FrontCharacter;

// A valid character is stepped over whole, anything else byte by byte, so a walk always moves on.
// In "a\xe2\x82" the lead byte at 1 wants two more bytes and finds one, so the step ends at 2, and
// the step back from 2 returns to 1.
TEST(Utf8, StepsOverWholeCharactersAndOverOneByteThatStartsNone) {
  const struct {
    const char* name;
    std::string text;
    std::size_t at, next, previous;  // `previous` steps back from `next`
  } cases[] = {
      {"ASCII", "ab", 0, 1, 0},
      {"two bytes", "\xc3\xa4x", 0, 2, 0},
      {"three bytes", "a\xe7\x95\x8c", 1, 4, 1},
      {"four bytes", "\xf0\x9f\x98\x80", 0, 4, 0},
      {"a stray continuation byte",
       "\x80\x80"
       "a",
       0, 1, 0},
      {"a lead byte cut short by the end", "a\xe2\x82", 1, 2, 1},
      {"a lead byte cut short by ASCII",
       "\xe2\x82"
       "a",
       0, 1, 0},
      {"an overlong form", "\xc0\xaf", 0, 1, 0},
      {"at the end", "ab", 2, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scrivel::next_character(c.text, c.at), c.next);
    EXPECT_EQ(scrivel::previous_character(c.text, c.next), c.previous);
  }
  // At the start there is nothing to step back over, and the position must not wrap below zero.
  EXPECT_EQ(scrivel::previous_character("abc", 0), 0u);
}

// Cut means that more bytes could still complete the character, Invalid that none could: "\xe7"
// alone may go on, while "\xe7z" cannot.
TEST(Utf8, TellsACharacterCutShortFromBytesThatStartNone) {
  const struct {
    const char* name;
    std::string bytes;
    FrontCharacter::Kind kind;
    char32_t code_point;
  } cases[] = {
      {"whole", "\xe7\x95\x8cz", FrontCharacter::Kind::Whole, U'\u754c'},
      {"cut after its lead byte", "\xe7", FrontCharacter::Kind::Cut, 0},
      {"cut after two of four", "\xf0\x9f", FrontCharacter::Kind::Cut, 0},
      {"a continuation byte first", "\x95", FrontCharacter::Kind::Invalid, 0},
      {"a lead byte before ASCII", "\xe7z", FrontCharacter::Kind::Invalid, 0},
      {"a surrogate", "\xed\xa0\x80", FrontCharacter::Kind::Invalid, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FrontCharacter front = scrivel::front_character(c.bytes);
    EXPECT_EQ(front.kind, c.kind);
    // The code point is 0 unless the character is whole, so `kind` has to be looked at first.
    EXPECT_EQ(front.code_point, c.code_point);
  }
}

TEST(Utf8, EncodesEveryCodePointAndNothingElse) {
  EXPECT_EQ(scrivel::utf8_of(U'a'), "a");
  EXPECT_EQ(scrivel::utf8_of(U'\u754c'), "\xe7\x95\x8c");
  // A noncharacter is a code point all the same.
  EXPECT_EQ(scrivel::utf8_of(U'\uffff'), "\xef\xbf\xbf");
  // A surrogate and the first value past U+10FFFF have no UTF-8 form and give an empty string.
  EXPECT_EQ(scrivel::utf8_of(0xd800), "");
  EXPECT_EQ(scrivel::utf8_of(0x110000), "");
}

}  // namespace
