// SPDX-License-Identifier: MIT
// What the syntax and theme data of a run are, told without loading them: the identity of the
// libraries that carry the bundled data, and a stamp of every file in the user's data
// directories that the library reads definitions and themes from.
#pragma once

#include <string>
#include <vector>

namespace tinct {

// The data directories in the order Qt searches them: XDG_DATA_HOME (else ~/.local/share),
// then XDG_DATA_DIRS (else /usr/local/share and /usr/share).
std::vector<std::string> data_directories();

// A text that changes whenever any syntax or theme data that can reach the output changes: the
// library's version, the size, time and inode of each library file and of tinct's engine
// module, and of every file in each
// data directory's org.kde.syntax-highlighting/syntax and /themes, katepart5/syntax and the
// MIME database the detection reads. Change times are kept to the nanosecond and cannot be set
// back, so an edit that keeps a definition's version still changes it.
std::string syntax_data_stamp();

}  // namespace tinct
