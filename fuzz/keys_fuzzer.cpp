// SPDX-License-Identifier: MIT
// Fuzz target for the key decoder: any bytes, cut into reads of any length, with pauses (flush)
// between some of them, must give only well-formed events and leave the decoder in step.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "keys.hpp"

namespace {

using scrivel::Key;
using scrivel::KeyPress;
using scrivel::Modifiers;

void check(bool condition) {
  if (!condition) std::abort();
}

bool known(Modifiers modifiers) {
  return (static_cast<std::uint8_t>(modifiers) & ~0b111u) == 0;
}

bool unicode_scalar(char32_t c) {
  return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void check_key(const KeyPress& press) {
  check(known(press.modifiers));
  const Key key = press.key;
  check(key.code <= Key::Code::Esc);
  switch (key.code) {
    case Key::Code::Char:
      check(unicode_scalar(key.value));
      break;
    case Key::Code::Function:
      check(key.value >= 1 && key.value <= 255);
      break;
    default:
      check(key.value == 0);
  }
}

void check_events(const std::vector<scrivel::TerminalEvent>& events) {
  for (const auto& event : events) {
    if (const auto* press = std::get_if<KeyPress>(&event)) {
      check_key(*press);
    } else if (const auto* mouse = std::get_if<scrivel::MouseEvent>(&event)) {
      check(known(mouse->modifiers));
      check(mouse->action <= scrivel::MouseAction::Move);
    } else {
      check(false);  // input bytes never make a resize
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  scrivel::KeyDecoder decoder;
  std::vector<scrivel::TerminalEvent> events;
  while (input.remaining_bytes() > 0) {
    const bool pause = input.ConsumeBool();
    const std::string read = input.ConsumeBytesAsString(input.ConsumeIntegralInRange(1, 16));
    decoder.decode(read, events);
    if (pause) decoder.flush(events);
    check_events(events);
    events.clear();
  }
  decoder.flush(events);
  check_events(events);
  check(!decoder.has_pending());

  // Whatever came before, a pause and then "q" is the key q.
  events.clear();
  decoder.decode("q", events);
  check(events.size() == 1 && events[0] == scrivel::TerminalEvent{KeyPress{Key::character('q')}});
  return 0;
}
