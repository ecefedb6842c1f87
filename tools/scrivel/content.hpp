// SPDX-License-Identifier: MIT
// What the terminal gets from a line of input: the bytes the pager writes for it.
#pragma once

#include <string>
#include <string_view>

namespace scrivel_program {

struct ContentRules {
  bool colour = true;       // SGR sequences (ESC [ params m) pass; off, they show as carets
  bool hyperlinks = false;  // well-formed OSC 8 hyperlinks pass; off, they show as carets
};

// The display form of one line of input (without its line feed):
// - SGR sequences pass as they are (with `colour`), and so do OSC 8 hyperlinks (with
//   `hyperlinks`) that end within the line in ST or BEL and carry printable ASCII only; a link
//   left open at the end of the line is closed there;
// - backspace overstrikes become SGR bold ("X\bX"), underline ("_\bX") or both ("_\bX\bX"),
//   each turned off again after its run; any other overstrike shows its last character;
// - every other control character shows in caret notation, ESC as "^[", DEL as "^?"; invalid
//   UTF-8 shows as "<XX>", one per invalid byte; a C1 control character as "<U+XXXX>"; a run
//   of them in one span of reverse video (SGR 7, ended by SGR 27 once an SGR of the line has
//   passed, else by SGR 0, the same there and a byte shorter);
// - tabs and every other character stay as they are.
// The result is valid UTF-8, and its only control bytes are the tabs and those of the escape
// sequences listed, so the pager's search sees the visible text of the line. A line of printable
// ASCII and tabs alone comes back as itself, uncopied; any other is built in `scratch` in one
// pass, and the result views it.
std::string_view display_line(std::string_view raw, const ContentRules& rules,
                              std::string& scratch);

// A file name as the bottom row and standard error show it: the stand-ins of `display_line` for
// control characters, invalid bytes and C1 controls, without reverse video, and no escape
// sequence at all.
std::string printable_name(std::string_view name);

}  // namespace scrivel_program
