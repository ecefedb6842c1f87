// SPDX-License-Identifier: MIT
// tinct's first words on standard error, made safe to put in a line of the pager.
#include "failure_line.hpp"

#include <string.h>

#include <fmt/format.h>
#include <utf8cpp/utf8.h>

#include <iterator>

namespace tinct_scrivel {

std::string failure_line(std::string_view first_error_line, Ending ending) {
  std::string_view said = first_error_line;
  if (said.ends_with('\r')) said.remove_suffix(1);
  if (said.empty()) {
    if (!ending.by_signal) return fmt::format("tinct exited with status {}", ending.number);
    const char* name = ::sigdescr_np(ending.number);
    return fmt::format("tinct was ended by signal {} ({})", ending.number,
                       name != nullptr ? name : "unknown");
  }
  std::string valid;
  utf8::replace_invalid(said.begin(), said.end(), std::back_inserter(valid));
  std::string shown;
  shown.reserve(valid.size());
  for (auto at = valid.begin(); at != valid.end();) {
    const auto start = at;
    const auto c = utf8::unchecked::next(at);
    if (c < 0x20 || c == 0x7f) {
      shown += '^';
      shown += static_cast<char>(c ^ 0x40);
    } else if (c >= 0x80 && c < 0xa0) {
      // A C1 control as the ESC and character that stand for it in seven bits: CSI is "^[[".
      shown += "^[";
      shown += static_cast<char>(c - 0x40);
    } else {
      shown.append(start, at);
    }
  }
  return shown;
}

}  // namespace tinct_scrivel
