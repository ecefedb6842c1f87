// SPDX-License-Identifier: MIT
// The terminal as the pager program reads keys from it: commands of two keys (":n") folded into
// one key press for the host, and keys typed on the reader's behalf before the first real one.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "scrivel/events.hpp"
#include "scrivel/terminal.hpp"

namespace scrivel_program {

enum class Command : std::uint8_t {
  None,
  NextFile,      // :n
  PreviousFile,  // :p
  FirstFile,     // :x
  Quit,          // :q
  Cancel,        // ":" and any other key
  // After the search of +/PATTERN: the first line itself is the first match when it matches.
  MatchOnFirstLine,
  ToggleChop,     // -S: long lines cut or wrapped
  ToggleNumbers,  // -N: line numbers on or off
  FilterEdit,     // the pattern after "&" changed
  Filter,         // Enter after "&PATTERN"
};

// The key press that carries a command to the host: a key the pager binds to nothing, which the
// host reads as a command only while `CommandKeys::command` names one.
inline constexpr scrivel::KeyPress kCommandCarrier{scrivel::Key::Null};

// What the reader and the host share, on the pager's one thread.
struct CommandKeys {
  // The host was handed ":" or "-": the next key press completes the command.
  bool colon = false;
  bool dash = false;
  // The host was handed "&": the keys up to Enter are the pattern, kept in `pattern`, each
  // handed as the carrier of FilterEdit; Esc, Control+C, or Backspace with nothing left,
  // cancels.
  bool filter_prompt = false;
  std::string pattern;
  // Typed keys wait while this is set, and the terminal's own come first.
  bool hold_typed = false;
  // The command that the carrier now being handed stands for.
  Command command = Command::None;
  // Key presses to deliver before the terminal's own, each with the command it carries.
  struct Typed {
    scrivel::KeyPress press;
    Command command = Command::None;
  };
  std::deque<Typed> typed;
};

// The command that `press`, after ":" or after "-", completes.
Command command_after_colon(scrivel::KeyPress press);
Command command_after_dash(scrivel::KeyPress press);

// `terminal` with its input read through `keys`: the typed keys first, and after ":" the next
// key press as the carrier of its command (after "-" too), and after "&" every key press up to the
// end of the pattern. Resizes and mouse events pass unchanged.
scrivel::Terminal command_terminal(scrivel::Terminal terminal, std::shared_ptr<CommandKeys> keys);

}  // namespace scrivel_program
