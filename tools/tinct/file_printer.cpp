// SPDX-License-Identifier: MIT
// Walks a file's lines through the line ranges and the layout, with their highlighted runs as
// they come: line by line into one output buffer, or for a big file printed whole in parts on
// threads, each part into a buffer of its own that is written as it is: per-thread buffers
// copied into one would cost more than one thread laying the file out alone.
#include "file_printer.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "layout.hpp"
#include "scrivel/lines.hpp"

namespace tinct {

std::vector<LineRange> merged_ranges(std::vector<LineRange> ranges) {
  if (ranges.empty()) return {LineRange{}};
  std::sort(ranges.begin(), ranges.end(),
            [](const LineRange& a, const LineRange& b) { return a.first < b.first; });
  std::vector<LineRange> merged = {ranges.front()};
  for (const auto& range : ranges) {
    LineRange& last = merged.back();
    if (last.last == UINT64_MAX || range.first <= last.last + 1) {
      last.last = std::max(last.last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

namespace {

// The largest line number that will be printed.
std::uint64_t last_printed(const std::vector<LineRange>& ranges, std::uint64_t lines) {
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    if (it->first <= lines) return std::min(it->last, lines);
  }
  return 0;
}

// The text a printer reads at a time when no piece comes with the runs: whole lines of about
// this many bytes, few enough that reading them costs little beside laying them out.
constexpr std::size_t kReadBytes = 256 << 10;

std::string_view mark_for(const Text& text) {
  if (text.binary()) return "<BINARY>";
  if (text.empty()) return "<EMPTY>";
  return {};
}

}  // namespace

std::uint64_t lines_to_highlight(const Options& options, std::uint64_t lines) {
  // From the top even when the first range starts lower: a line's state needs every line above.
  return last_printed(merged_ranges(options.ranges), lines);
}

FilePrinter::FilePrinter(const PrintJob& job, Output& output)
    : output_(output),
      text_(*job.text),
      ranges_(merged_ranges(job.options->ranges)),
      next_(job.text->begin()) {
  layout_ =
      make_layout(*job.options, job.width, last_printed(ranges_, job.text->lines()), *job.styles);
  map_rows(output.map, 0, 0, write_header(layout_, job.name, mark_for(*job.text), output.buffer));
  const bool whole = ranges_.size() == 1 && ranges_.front() == LineRange{};
  const std::size_t size = text_.end() - text_.begin();
  if (const std::size_t threads = layout_threads_for(size, job.jobs); whole && threads) {
    threads_ = std::make_unique<LayoutThreads>(layout_, threads, output.map.on);
    if (threads_->size() == 0) threads_.reset();
  }
}

bool FilePrinter::more_text() {
  if (!rest_.empty()) return true;
  if (unreadable_ || next_ >= text_.end()) return false;
  const auto piece = text_.read(next_, text_.line_start(next_ + kReadBytes));
  if (!piece) {
    unreadable_ = true;
    return false;
  }
  rest_ = piece->utf8;
  rest_owner_ = piece->owner;
  next_ = piece->end;
  return !rest_.empty();
}

void FilePrinter::print_line(std::span<const Run> runs) {
  const std::string_view line = scrivel::take_line(rest_);
  ++number_;
  while (range_ < ranges_.size() && ranges_[range_].last < number_) ++range_;
  if (range_ == ranges_.size() || !status_ || number_ < ranges_[range_].first) return;
  if (layout_.style.snip && printed_ != 0 && number_ > printed_ + 1) {
    map_rows(output_.map, 0, 0, write_snip(layout_, output_.buffer));
  }
  const std::size_t rows = write_line(layout_, number_, line, runs, output_.buffer);
  map_rows(output_.map, number_, layout_.gutter, rows);
  printed_ = number_;
  status_ = flush_if_full(output_);
}

void FilePrinter::queue(std::size_t lines, FileRuns&& runs) {
  const auto shared = std::make_shared<const FileRuns>(std::move(runs));
  for (std::size_t done = 0; status_ && done < lines && more_text();) {
    const auto taken =
        threads_->add(number_ + 1, rest_, rest_owner_, lines - done, {shared, done}, output_);
    if (!taken) {
      status_ = scrivel::fail(taken.error());
      return;
    }
    done += *taken;
    number_ += *taken;
    printed_ = number_;
  }
}

bool FilePrinter::print(std::size_t first, FileRuns& runs, const TextPiece& text) {
  // The lines' own text, when it is what comes next.
  if (number_ == first && rest_.empty() && text.begin == next_ && text.end > text.begin) {
    rest_ = text.utf8;
    rest_owner_ = text.owner;
    next_ = text.end;
  }
  if (threads_ != nullptr) {
    if (number_ < first) queue(first - number_, FileRuns{});
    queue(runs.lines(), std::move(runs));
    return status_ && !unreadable_;
  }
  while (number_ < first && more_text()) print_line({});
  for (std::size_t i = 0; i < runs.lines() && more_text(); ++i) print_line(runs.line(i));
  return status_ && !unreadable_ && range_ < ranges_.size();
}

scrivel::Status FilePrinter::finish() {
  // Past the last range nothing more is printed, and a file of millions of lines need not be
  // walked to its end.
  if (threads_ != nullptr) {
    queue(SIZE_MAX, FileRuns{});
    if (status_) status_ = threads_->write_ready(output_, true);
  }
  while (status_ && range_ < ranges_.size() && more_text()) print_line({});
  if (!status_ || unreadable_) return status_;
  map_rows(output_.map, 0, 0, write_footer(layout_, output_.buffer));
  return {};
}

scrivel::Status print_file(const PrintJob& job, Output& output) {
  FilePrinter printer(job, output);
  if (job.runs != nullptr) {
    FileRuns runs = *job.runs;  // the printer may take them
    printer.print(0, runs);
  }
  return printer.finish();
}

void print_frame(const PrintJob& job, std::string_view mark, Output& output) {
  const Layout layout = make_layout(*job.options, job.width, 0, *job.styles);
  map_rows(output.map, 0, 0, write_header(layout, job.name, mark, output.buffer));
  map_rows(output.map, 0, 0, write_footer(layout, output.buffer));
}

}  // namespace tinct
