// The viewer from its argument check to the editor hand-off.
#pragma once

#include <span>

#include "scrivel/error.hpp"

namespace tinct_scrivel {

// Shows args[1] through the highlighter in the pager, then opens it in $EDITOR if the user
// pressed e. Fails only when there is no FILE argument.
scrivel::Status run(std::span<char* const> args);

}  // namespace tinct_scrivel
