// SPDX-License-Identifier: MIT
// Printing one file: its frame and each of its lines, highlighted and laid out.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colours.hpp"
#include "layout.hpp"
#include "layout_threads.hpp"
#include "options.hpp"
#include "output.hpp"
#include "runs.hpp"
#include "source_text.hpp"

namespace tinct {

struct PrintJob {
  std::string_view name;  // for the header row
  const Text* text = nullptr;
  const Options* options = nullptr;
  std::uint16_t width = 80;
  const Styles* styles = nullptr;
  const FileRuns* runs = nullptr;  // none: no highlighting
  unsigned jobs = 1;               // threads the layout may use; 0: one per CPU
};

// The ranges sorted, with overlapping and touching ones joined; every line when there are none.
std::vector<LineRange> merged_ranges(std::vector<LineRange> ranges);

// How many lines from the top of a file of `lines` lines must be highlighted to print the
// ranges of `options`: the highlighter's state after a line depends on every line above, so
// this runs to the last line printed.
std::uint64_t lines_to_highlight(const Options& options, std::uint64_t lines);

// Prints a file whose runs come in pieces, in order: the header at once, each line as its
// runs come, and the lines after the last piece (all of them without highlighting) and the
// footer at the end. The text is read piece by piece as the lines need it, unless the runs come
// with theirs. The job and the output are borrowed for the printer's life. A big file printed
// whole is laid out on threads of its own when the job allows more than one: the same bytes,
// written as each part is laid out. A piece of the text that cannot be read stops the printing
// where it is, the footer left out; the text holds the error (Text::failure).
class FilePrinter {
 public:
  FilePrinter(const PrintJob& job, Output& output);

  // Lines `first` up to first + runs.lines() of the file, counted from 0, with their runs,
  // which may be taken, and their text when `text` holds it (else it is read); the lines before
  // `first` have been given already or are plain. False once the output failed, the text could
  // not be read, or no line further on will be printed.
  bool print(std::size_t first, FileRuns& runs, const TextPiece& text = {});
  // The lines no runs were given for, and the footer; the first write error on the way.
  scrivel::Status finish();

 private:
  // Whether text is left after the lines passed, reading the next piece when none is at hand.
  bool more_text();
  void print_line(std::span<const Run> runs);
  // The next `lines` lines (SIZE_MAX: all that are left), the first runs.lines() with those
  // runs, to the layout threads.
  void queue(std::size_t lines, FileRuns&& runs);

  Output& output_;
  const Text& text_;
  std::vector<LineRange> ranges_;
  Layout layout_;
  std::string_view rest_;  // the text after the lines passed, of the piece at hand
  std::shared_ptr<const void> rest_owner_;
  std::size_t next_ = 0;      // where the piece after the one at hand starts in the text
  std::uint64_t number_ = 0;  // lines passed
  std::uint64_t printed_ = 0;
  std::size_t range_ = 0;
  bool unreadable_ = false;  // a piece of the text could not be read
  scrivel::Status status_;
  std::unique_ptr<LayoutThreads> threads_;  // none: laid out here, line by line
};

// The whole file at once, with the job's runs.
scrivel::Status print_file(const PrintJob& job, Output& output);

// Only the frame of a file, with `mark` in its name row: for a file that could not be read. The
// job's text and highlighter are not used.
void print_frame(const PrintJob& job, std::string_view mark, Output& output);

}  // namespace tinct
