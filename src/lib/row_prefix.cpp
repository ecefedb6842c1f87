// SPDX-License-Identifier: MIT
// SGR parameters read into one slot per attribute (ECMA-48 and the colour forms terminals
// share), and the escape sequences of a line before a row start looked up with memchr.
#include "row_prefix.hpp"

#include <algorithm>
#include <cstring>

#include "escape.hpp"
#include "line_cut.hpp"

namespace scrivel {
namespace {

// The parameters that turn each slot's attribute off, in the order of SgrState's slots.
constexpr std::array<std::string_view, 12> kOff = {"22", "22", "23", "24", "25", "27",
                                                   "28", "29", "55", "39", "49", "59"};
// No attribute needs longer parameters than this; longer ones are taken for garbage.
constexpr std::size_t kLongestParameters = 64;
// The numbers one sequence written holds at most: libvterm's limit, below xterm's.
constexpr std::size_t kMostArguments = 16;

// The number a parameter starts with (before any ':'), 0 for none; -1 when it is too long to
// be any attribute's.
long number_of(std::string_view parameter) {
  long number = 0;
  for (const char c : parameter) {
    if (c == ':') break;
    number = number * 10 + (c - '0');
    if (number > 1000) return -1;
  }
  return number;
}

bool parameter_bytes(std::string_view parameters) {
  return parameters.find_first_not_of("0123456789;:") == std::string_view::npos;
}

// Whether an OSC 8 sequence opens a link: its URI, after the second ';', is not empty.
bool opens_link(std::string_view sequence) {
  std::string_view body = sequence.substr(4);  // after ESC ] 8 ;
  if (body.ends_with("\x1b\\")) {
    body.remove_suffix(2);
  } else if (body.ends_with('\a')) {
    body.remove_suffix(1);
  }
  const std::size_t semicolon = body.find(';');
  return semicolon != std::string_view::npos && semicolon + 1 < body.size();
}

}  // namespace

void SgrState::set(Slot slot, std::string_view parameters) {
  if (parameters.size() <= kLongestParameters) slots_[slot].assign(parameters);
}

void SgrState::apply_parameter(std::string_view parameter, std::string_view group) {
  const long n = number_of(parameter);
  if (n == 0) {
    for (std::string& slot : slots_) slot.clear();
    reset_ = true;
    return;
  }
  if (n == 1) return set(Bold, group);
  if (n == 2) return set(Faint, group);
  if (n == 22) {
    set(Bold, group);
    return set(Faint, group);
  }
  if (n == 3 || n == 23) return set(Italic, group);
  if (n == 4 || n == 21 || n == 24) return set(Underline, group);
  if (n == 5 || n == 6 || n == 25) return set(Blink, group);
  if (n == 7 || n == 27) return set(Inverse, group);
  if (n == 8 || n == 28) return set(Conceal, group);
  if (n == 9 || n == 29) return set(Strike, group);
  if (n == 53 || n == 55) return set(Overline, group);
  if ((n >= 30 && n <= 39) || (n >= 90 && n <= 97)) return set(Foreground, group);
  if ((n >= 40 && n <= 49) || (n >= 100 && n <= 107)) return set(Background, group);
  if (n == 58 || n == 59) return set(UnderlineColour, group);
}

void SgrState::apply(std::string_view sequence) {
  if (sequence.size() < 3 || !sequence.starts_with("\x1b[") || !sequence.ends_with('m')) return;
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  if (!parameter_bytes(parameters)) return;

  // The parameters one by one; a colour of the semicolon form (38;5;N, 38;2;R;G;B) takes the
  // ones after it into its group.
  std::size_t at = 0;
  const auto take = [&]() {
    const std::size_t end = std::min(parameters.find(';', at), parameters.size());
    const std::string_view parameter = parameters.substr(at, end - at);
    at = end + 1;
    return parameter;
  };
  while (at <= parameters.size()) {
    const std::size_t from = at;
    const std::string_view parameter = take();
    const long n = number_of(parameter);
    if ((n == 38 || n == 48 || n == 58) && parameter.find(':') == std::string_view::npos) {
      if (at > parameters.size()) return;  // no colour follows
      const std::string_view kind = take();
      const std::size_t more = kind == "5" ? 1 : kind == "2" ? 3 : 0;
      if (more == 0) continue;
      std::size_t taken = 0;
      while (taken < more && at <= parameters.size()) {
        (void)take();
        ++taken;
      }
      if (taken < more) return;
      const std::size_t end = std::min(at - 1, parameters.size());
      apply_parameter(parameter, parameters.substr(from, end - from));
      continue;
    }
    apply_parameter(parameter, parameter.empty() ? std::string_view("0") : parameter);
  }
}

bool SgrState::at_defaults() const {
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    if (!slots_[slot].empty() && slots_[slot] != kOff[slot]) return false;
  }
  return true;
}

void SgrState::append_to(std::string& out) const {
  // Parameters go in sequences of at most kMostArguments numbers (a sub-parameter counts as
  // one), a colour never split between two: some terminals drop what comes after more, and
  // libvterm fails on it.
  std::size_t arguments = 0;
  const auto add = [&](std::string_view group) {
    const std::size_t more =
        1 + static_cast<std::size_t>(std::count_if(group.begin(), group.end(),
                                                   [](char c) { return c == ';' || c == ':'; }));
    if (arguments > 0 && arguments + more > kMostArguments) {
      out += 'm';
      arguments = 0;
    }
    out += arguments == 0 ? "\x1b[" : ";";
    out += group;
    arguments += more;
  };
  if (reset_) add("0");
  // Bold and faint have one parameter that turns both off: it goes first, and what turns either
  // on again after.
  const bool intensity_off = slots_[Bold] == kOff[Bold] || slots_[Faint] == kOff[Faint];
  if (intensity_off && !reset_) add(kOff[Bold]);
  if (!slots_[Bold].empty() && slots_[Bold] != kOff[Bold]) add(slots_[Bold]);
  if (!slots_[Faint].empty() && slots_[Faint] != kOff[Faint]) add(slots_[Faint]);
  for (std::size_t slot = Italic; slot < kSlots; ++slot) {
    const std::string& value = slots_[slot];
    if (value.empty() || (reset_ && value == kOff[slot])) continue;
    add(value);
  }
  if (arguments > 0) out += 'm';
}

std::string row_prefix(std::string_view line, std::size_t at) {
  at = std::min(at, line.size());
  SgrState state;
  std::string_view link;
  for (std::size_t from = 0; from < at;) {
    const void* found = std::memchr(line.data() + from, escape::kEsc, at - from);
    if (found == nullptr) break;
    const auto esc = static_cast<std::size_t>(static_cast<const char*>(found) - line.data());
    const Token token = next_token(line, esc);
    if (token.end > at) break;
    const std::string_view sequence = line.substr(esc, token.end - esc);
    if (!token.open) {
      if (is_sgr(sequence)) {
        state.apply(sequence);
      } else if (sequence.starts_with("\x1b]8;")) {
        link = opens_link(sequence) ? sequence : std::string_view{};
      }
    }
    from = token.end;
  }
  std::string prefix;
  state.append_to(prefix);
  prefix += link;
  return prefix;
}

}  // namespace scrivel
