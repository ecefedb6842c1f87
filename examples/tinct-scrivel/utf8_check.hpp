// SPDX-License-Identifier: MIT
// The strict UTF-8 check of tinct's output, quick over ASCII.
#pragma once

#include <cstddef>
#include <string_view>

namespace tinct_scrivel {

// The offset in `text` of the first byte that does not start a valid UTF-8 sequence, or npos
// when the whole text is valid (overlong forms, surrogates and code points past U+10FFFF count
// as invalid, as in utfcpp).
std::size_t first_invalid_utf8(std::string_view text) noexcept;

}  // namespace tinct_scrivel
