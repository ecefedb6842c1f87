// SPDX-License-Identifier: MIT
// The input side of the pager's terminal record, wrapped: the rest of the record is the
// terminal's own.
#include "key_reader.hpp"

#include <utility>
#include <variant>

namespace scrivel_program {

Command command_after_colon(scrivel::KeyPress press) {
  using scrivel::Modifiers;
  const bool plain =
      !contains(press.modifiers, Modifiers::Control) && !contains(press.modifiers, Modifiers::Alt);
  if (!plain) return Command::Cancel;
  if (press.key.is_character(U'n')) return Command::NextFile;
  if (press.key.is_character(U'p')) return Command::PreviousFile;
  if (press.key.is_character(U'x')) return Command::FirstFile;
  if (press.key.is_character(U'q') || press.key.is_character(U'Q')) return Command::Quit;
  return Command::Cancel;
}

scrivel::Terminal command_terminal(scrivel::Terminal terminal, std::shared_ptr<CommandKeys> keys) {
  auto wait = std::move(terminal.wait_for_input);
  auto read = std::move(terminal.read_event);
  terminal.wait_for_input =
      [keys,
       wait = std::move(wait)](std::chrono::milliseconds timeout) mutable -> scrivel::Result<bool> {
    if (!keys->typed.empty()) return true;
    return wait(timeout);
  };
  terminal.read_event =
      [keys, read = std::move(read)]() mutable -> scrivel::Result<scrivel::TerminalEvent> {
    if (!keys->typed.empty()) {
      const CommandKeys::Typed typed = keys->typed.front();
      keys->typed.pop_front();
      keys->command = typed.command;
      return typed.press;
    }
    auto event = read();
    if (!event || !keys->colon) return event;
    const auto* press = std::get_if<scrivel::KeyPress>(&*event);
    if (press == nullptr) return event;
    keys->colon = false;
    keys->command = command_after_colon(*press);
    return kCommandCarrier;
  };
  return terminal;
}

}  // namespace scrivel_program
