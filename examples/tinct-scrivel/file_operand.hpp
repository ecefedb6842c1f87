// SPDX-License-Identifier: MIT
// How the viewer's FILE is handed to other programs.
#pragma once

#include <string>
#include <string_view>

namespace tinct_scrivel {

// FILE as the highlighter and the editor receive it: a name beginning with "-" gets "./" in
// front so that neither reads it as an option; every other name goes byte for byte.
inline std::string file_operand(std::string_view file) {
  if (file.starts_with('-')) return "./" + std::string(file);
  return std::string(file);
}

}  // namespace tinct_scrivel
