// SPDX-License-Identifier: MIT
// The viewer from its argument check to the editor hand-off.
#pragma once

#include <span>

#include "scrivel/error.hpp"
#include "scrivel/options.hpp"

namespace tinct_scrivel {

// What the viewer turns on of the pager: every reading key but the next and previous match,
// since n is its own, counts, and the place kept by the file's lines; and its own keys for the
// key list, e only when there is a file to edit.
scrivel::PagerOptions pager_options(bool editable = true);

// Shows args[1] through the highlighter in the pager, then opens it in $EDITOR if the user
// pressed e, and gives the process's exit status: 1 when the pager failed (it has reported why),
// and the editor is then not started. A FIFO is read once, into memory, before the pager
// starts; so is standard input, shown when it is not a terminal for FILE "-" or none.
// "--help" or "--version" alone prints the usage or the version instead. Fails when there is
// no FILE argument (nor standard input to show), when such an input cannot be read whole, or
// when that text cannot be written.
scrivel::Result<int> run(std::span<char* const> args);

}  // namespace tinct_scrivel
