// SPDX-License-Identifier: MIT
// What the pager program says about itself: its usage, its keys, its version.
#pragma once

#include <string>

namespace scrivel_program {

// The synopsis and the options: what a usage error shows after its message.
std::string usage_text();
// `--help`: the usage, the keys and the exit statuses.
std::string help_text();
// `--version`: "scrivel VERSION" and a line feed.
std::string version_text();

}  // namespace scrivel_program
