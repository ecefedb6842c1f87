// SPDX-License-Identifier: MIT
// The viewer from its argument check to the editor hand-off.
#pragma once

#include <span>

#include "scrivel/error.hpp"
#include "scrivel/options.hpp"

namespace tinct_scrivel {

// What the viewer turns on of the pager: every reading key but the next and previous match,
// since n is its own, counts, and the place kept by the file's lines; and its own keys for the
// key list.
scrivel::PagerOptions pager_options();

// Shows args[1] through the highlighter in the pager, then opens it in $EDITOR if the user
// pressed e, and gives the process's exit status: 1 when the pager failed (it has reported why),
// and the editor is then not started. "--help" or "--version" alone prints the usage or the
// version instead. Fails only when there is no FILE argument or that text cannot be written.
scrivel::Result<int> run(std::span<char* const> args);

}  // namespace tinct_scrivel
