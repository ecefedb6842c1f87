// SPDX-License-Identifier: MIT
// What a row of a wrapped line needs written before it to show as it does inside the whole
// line: the video attributes the line's SGR sequences before it leave, and an open hyperlink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel {

// The video attributes a run of SGR sequences sets, one slot per attribute, each holding the
// parameters that set it last; so whatever the number of sequences, the state stays small.
class SgrState {
 public:
  // Takes in one SGR sequence (ESC [ parameters m). Parameters that set no attribute a
  // terminal shows (fonts, and any this does not know) are left out, and so is a sequence with
  // a private marker or intermediate bytes, which is no SGR; an unfinished colour is ignored.
  void apply(std::string_view sequence);

  // Appends the SGR sequence that sets the state again (two or three when it would hold more
  // than 16 numbers): nothing when the sequences taken in changed nothing. It opens with a reset
  // (0) when one of them reset every attribute; without, it changes only what they changed, over
  // whatever was in force before them.
  void append_to(std::string& out) const;

  // Whether every attribute the sequences taken in touched is off again, as after a reset.
  bool at_defaults() const;

  bool operator==(const SgrState&) const = default;

 private:
  enum Slot : std::uint8_t {
    Bold,
    Faint,
    Italic,
    Underline,
    Blink,
    Inverse,
    Conceal,
    Strike,
    Overline,
    Foreground,
    Background,
    UnderlineColour,
    kSlots,
  };
  void set(Slot slot, std::string_view parameters);
  void apply_parameter(std::string_view parameter, std::string_view group);

  std::array<std::string, kSlots> slots_;  // empty: not changed since the line's start or reset
  bool reset_ = false;
};

// What goes before the row that starts at byte `at` of `line`, drawn alone: the attributes the
// SGR sequences before `at` leave (SgrState::append_to), then the OSC 8 sequence of a hyperlink
// they leave open. Nothing when the line has no escape sequence before `at`.
std::string row_prefix(std::string_view line, std::size_t at);

}  // namespace scrivel
