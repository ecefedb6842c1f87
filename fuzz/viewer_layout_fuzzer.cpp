// SPDX-License-Identifier: MIT
// Fuzz target for the viewer's handling of a highlighter output: any bytes go through the strict
// UTF-8 check, and text that passes is laid out as header, content and footer.
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "loader.hpp"
#include "scrivel/lines.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// A second opinion on UTF-8 validity, from another library.
bool valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    utf8proc_int32_t code_point = 0;
    const auto n =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &code_point);
    if (n <= 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string without_final_return(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto checked = tinct_scrivel::check_utf8(text);
  const bool valid = checked.has_value();
  check(valid == valid_utf8(text));

  // What an earlier run left must stay when this output is too short to replace it.
  scrivel::PagerHandle handle;
  handle.set_header("old header\n");
  handle.set_footer("old footer");
  // The layout checks as it goes and fails just as the check alone does; the parts it is done
  // with grow to the whole text.
  std::size_t done = 0;
  const auto laid = tinct_scrivel::lay_out(handle, text, [&](std::size_t upto) {
    check(upto > done && upto <= text.size());
    done = upto;
  });
  check(laid == checked);
  if (!valid) return 0;

  const auto lines = scrivel::split_lines(text);
  if (lines.size() <= 3) {
    check(handle.buffer.empty());
    check(handle.header == std::vector<std::string>{"old header"});
    check(handle.footer == std::vector<std::string>{"old footer"});
    return 0;
  }
  // The header takes its lines through the line rule once more, so each loses a second
  // carriage return; the content lines go in as they are.
  check(handle.header == std::vector<std::string>{without_final_return(lines[0]),
                                                  without_final_return(lines[1]),
                                                  without_final_return(lines[2])});
  check(std::vector<std::string>(handle.buffer.begin(), handle.buffer.end()) ==
        std::vector<std::string>(lines.begin() + 3, lines.end() - 1));
  check(done == text.size());
  const std::string_view last = lines.back();
  check(handle.footer == (last.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{without_final_return(last)}));
  return 0;
}
