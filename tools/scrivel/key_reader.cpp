// SPDX-License-Identifier: MIT
// The input side of the pager's terminal record, wrapped: the rest of the record is the
// terminal's own.
#include "key_reader.hpp"

#include <poll.h>
#include <utf8proc.h>

#include <span>
#include <utility>
#include <variant>

namespace scrivel_program {

// Wraps a terminal's wait and read functions so that keys which complete or edit a command reach
// the host as a carrier press. Queued typed presses go out first unless held; otherwise the
// terminal is read, and while colon, dash or filter_prompt is set a key press becomes a Command.
// That command is stored in the shared CommandKeys before the carrier is returned, so the two
// belong together. The mode flags are only cleared here, never set.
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

Command command_after_dash(scrivel::KeyPress press) {
  using scrivel::Modifiers;
  if (contains(press.modifiers, Modifiers::Control) || contains(press.modifiers, Modifiers::Alt)) {
    return Command::Cancel;
  }
  if (press.key.is_character(U'S')) return Command::ToggleChop;
  if (press.key.is_character(U'N')) return Command::ToggleNumbers;
  return Command::Cancel;
}

namespace {

// A key press of the pattern after "&": the command it carries, the pattern changed for it.
Command filter_key(CommandKeys& keys, scrivel::KeyPress press) {
  using scrivel::Key;
  if (press.key == Key::Enter) {
    keys.filter_prompt = false;
    return Command::Filter;
  }
  const bool control_c =
      press.key.is_character(U'c') && contains(press.modifiers, scrivel::Modifiers::Control);
  // Tested before the deletion below, so that Backspace on an empty pattern closes the prompt
  // instead of counting as an edit.
  if (press.key == Key::Esc || control_c || (press.key == Key::Backspace && keys.pattern.empty())) {
    keys.filter_prompt = false;
    return Command::Cancel;
  }
  if (press.key == Key::Backspace) {
    // The whole last character: its continuation bytes, then its lead.
    while (!keys.pattern.empty() && (keys.pattern.back() & 0xc0) == 0x80) keys.pattern.pop_back();
    // For "é", bytes C3 A9, the loop drops A9 and this drops C3. The check covers a pattern the
    // loop has emptied, where pop_back would be undefined.
    if (!keys.pattern.empty()) keys.pattern.pop_back();
    return Command::FilterEdit;
  }
  const bool plain = !contains(press.modifiers, scrivel::Modifiers::Control) &&
                     !contains(press.modifiers, scrivel::Modifiers::Alt);
  if (press.key == Key::Tab) {
    keys.pattern += '\t';
  } else if (plain && press.key.code == Key::Code::Char && press.key.value >= U' ') {
    // Four bytes hold the longest UTF-8 form of a code point.
    utf8proc_uint8_t bytes[4];
    const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(press.key.value), bytes);
    keys.pattern.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  }
  // A key that adds nothing, such as an arrow, also ends here, so it does not act as a pager key
  // while the prompt is open.
  return Command::FilterEdit;
}

}  // namespace

scrivel::Terminal command_terminal(scrivel::Terminal terminal, std::shared_ptr<CommandKeys> keys) {
  auto wait = std::move(terminal.wait_for_input);
  auto read = std::move(terminal.read_event);
  terminal.wait_for_input =
      [keys,
       wait = std::move(wait)](std::chrono::milliseconds timeout) mutable -> scrivel::Result<bool> {
    // The same condition as in read_event: a true answer given while the typed keys are held would
    // send the reader to a terminal with nothing to read.
    if (!keys->typed.empty() && !keys->hold_typed) return true;
    return wait(timeout);
  };
  // A terminal without this function stays without it, so a caller that tests for it still gets
  // the right answer.
  if (terminal.wait_for_any) {
    terminal.wait_for_any = [keys, any = std::move(terminal.wait_for_any)](
                                std::chrono::milliseconds timeout,
                                std::span<pollfd> others) mutable -> scrivel::Result<bool> {
      if (!keys->typed.empty() && !keys->hold_typed) return true;
      return any(timeout, others);
    };
  }
  terminal.read_event =
      [keys, read = std::move(read)]() mutable -> scrivel::Result<scrivel::TerminalEvent> {
    if (!keys->typed.empty() && !keys->hold_typed) {
      // Copied, because pop_front destroys the queued element.
      const CommandKeys::Typed typed = keys->typed.front();
      keys->typed.pop_front();
      keys->command = typed.command;
      return typed.press;
    }
    auto event = read();
    if (!event || !(keys->colon || keys->dash || keys->filter_prompt)) return event;
    const auto* press = std::get_if<scrivel::KeyPress>(&*event);
    // A resize or mouse event leaves the flags set, so the sequence is still completed by the next
    // key press.
    if (press == nullptr) return event;
    if (keys->filter_prompt) {
      keys->command = filter_key(*keys, *press);
      return kCommandCarrier;
    }
    keys->command = keys->colon ? command_after_colon(*press) : command_after_dash(*press);
    keys->colon = keys->dash = false;
    return kCommandCarrier;
  };
  return terminal;
}

}  // namespace scrivel_program
