// SPDX-License-Identifier: MIT
// Checks on what a program hands the terminal: only text and the sequences we write ourselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scrivel::testing {

// Where `output` first holds something other than valid UTF-8 text without control characters
// and the control sequences that the pager and tinct write (SGR, cursor position, erase display,
// alternate screen, cursor visibility): a description with the offending bytes escaped, or
// nothing when it is clean. `line_feeds` allows line feeds, for tinct's output on a pipe.
std::optional<std::string> foreign_control(std::string_view output, bool line_feeds);

// The display width of one row of tinct's output: SGR sequences take no columns.
std::size_t display_width(std::string_view row);

}  // namespace scrivel::testing
