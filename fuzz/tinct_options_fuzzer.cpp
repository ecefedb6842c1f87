// SPDX-License-Identifier: MIT
// Fuzz target for tinct's command line: any arguments (the input cut at NUL bytes) either parse
// or give one usage error line, which goes to a terminal and so must hold no control character.
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Valid UTF-8 without C0, DEL or C1 controls.
bool printable(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    utf8proc_int32_t c = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                    static_cast<utf8proc_ssize_t>(text.size() - i), &c);
    if (n <= 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    args.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  const auto parsed = tinct::parse_options(args);
  if (!parsed) {
    check(!parsed.error().message.empty() && printable(parsed.error().message));
    return 0;
  }
  const auto& options = *parsed;
  if (options.width) check(*options.width >= 1);
  for (const auto& range : options.ranges) check(range.first >= 1 && range.first <= range.last);
  return 0;
}
