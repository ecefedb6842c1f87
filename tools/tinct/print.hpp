// Printing one file: its frame and each of its lines, highlighted and laid out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "colours.hpp"
#include "highlight.hpp"
#include "options.hpp"
#include "output.hpp"
#include "text.hpp"

namespace tinct {

struct PrintJob {
  std::string_view name;  // for the header row
  const Text* text = nullptr;
  const Options* options = nullptr;
  std::uint16_t width = 80;
  const Styles* styles = nullptr;
  LineHighlighter* highlighter = nullptr;  // none: no highlighting
};

scrivel::Status print_file(const PrintJob& job, Output& output);

// Only the frame of a file, with `mark` in its name row: for a file that could not be read. The
// job's text and highlighter are not used.
void print_frame(const PrintJob& job, std::string_view mark, Output& output);

}  // namespace tinct
