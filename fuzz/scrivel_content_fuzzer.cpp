// SPDX-License-Identifier: MIT
// Fuzz target for the pager program's content rules: whatever a line holds, what reaches the
// terminal is valid UTF-8 whose only control bytes are tabs and those of complete SGR
// sequences (and of well-formed OSC 8 links, when they pass), with no link left open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content.hpp"
#include "scrivel/base/utf8_check.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The length of the SGR sequence at `at`, which must be one.
std::size_t sgr(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  check(end < text.size() && text[end] == '[');
  for (++end; end < text.size() && text[end] != 'm'; ++end) {
    const char c = text[end];
    check((c >= '0' && c <= '9') || c == ';' || c == ':');
  }
  check(end < text.size());
  return end + 1 - at;
}

// The length of the OSC 8 sequence at `at`, which must be a complete one; `open` tells whether
// it starts a link.
std::size_t hyperlink(std::string_view text, std::size_t at, bool& open) {
  constexpr std::string_view kIntroducer = "\x1b]8;";
  check(text.substr(at, kIntroducer.size()) == kIntroducer);
  std::size_t end = at + kIntroducer.size();
  const auto printable = [](char c) { return c > 0x20 && c < 0x7f; };
  while (end < text.size() && text[end] != ';') check(printable(text[end++]));
  check(end < text.size());
  const std::size_t uri = ++end;
  while (end < text.size() && printable(text[end])) ++end;
  open = end > uri;
  if (end < text.size() && text[end] == '\a') return end + 1 - at;
  check(end + 1 < text.size() && text[end] == '\x1b' && text[end + 1] == '\\');
  return end + 2 - at;
}

void check_shown(std::string_view shown, const scrivel_program::ContentRules& rules) {
  check(scrivel::first_invalid_utf8(shown) == std::string_view::npos);
  bool link_open = false;
  for (std::size_t at = 0; at < shown.size();) {
    const auto byte = static_cast<unsigned char>(shown[at]);
    if (byte == 0x1b) {
      const bool link = at + 1 < shown.size() && shown[at + 1] == ']';
      check(!link || rules.hyperlinks);
      at += link ? hyperlink(shown, at, link_open) : sgr(shown, at);
      continue;
    }
    check(byte == '\t' || (byte >= 0x20 && byte != 0x7f));
    ++at;
  }
  check(!link_open);
}

}  // namespace

// The first byte chooses the rules; the rest is the line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const scrivel_program::ContentRules rules{.colour = (data[0] & 1) != 0,
                                            .hyperlinks = (data[0] & 2) != 0};
  const std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string scratch;
  const std::string_view shown = scrivel_program::display_line(raw, rules, scratch);
  check_shown(shown, rules);
  // A line that comes back uncopied is the line itself, and was printable ASCII and tabs.
  if (shown.data() == raw.data()) {
    check(shown.size() == raw.size());
    for (const char c : raw) check(c == '\t' || (c >= 0x20 && c < 0x7f));
  }
  return 0;
}
