// Walks a file's lines through the line ranges, the highlighter and the layout.
#include "print.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "layout.hpp"
#include "scrivel/lines.hpp"

namespace tinct {
namespace {

// The ranges sorted, with overlapping and touching ones joined; every line when there are none.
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

std::uint64_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) +
         (text.back() == '\n' ? 0 : 1);
}

// The largest line number that will be printed.
std::uint64_t last_printed(const std::vector<LineRange>& ranges, std::uint64_t lines) {
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    if (it->first <= lines) return std::min(it->last, lines);
  }
  return 0;
}

// One line to print, and whether a snip mark goes before it.
struct PrintedLine {
  std::uint64_t number;
  std::string_view text;
  bool snip;
};

// Lines laid out in batches, a round of batches at once, written in order. Each row depends only
// on its line, its runs and the layout, so the threads share nothing but what they read. The
// threads are started once, on the first round that has more than one batch, and the writing
// thread takes batches too: on a busy machine, where a helper is slow to wake, it does them
// itself.
class Rounds {
 public:
  Rounds(const Layout& layout, const FileRuns* runs, unsigned jobs, Output& output)
      : layout_(layout), runs_(runs), output_(output), batches_(jobs), laid_out_(jobs) {}

  ~Rounds() {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
      work_.notify_all();
    }
    helpers_.clear();
  }
  Rounds(const Rounds&) = delete;
  Rounds& operator=(const Rounds&) = delete;

  void add(const PrintedLine& line) {
    if (!status_) return;
    batches_[batch_].push_back(line);
    bytes_ += line.text.size() + 1;
    if (bytes_ < kBatchBytes) return;
    bytes_ = 0;
    if (++batch_ == batches_.size()) run();
  }

  scrivel::Status finish() {
    if (status_) run();
    return status_;
  }

 private:
  // Input bytes laid out by one thread at a time; a round holds a few of these as output.
  static constexpr std::size_t kBatchBytes = 64 * 1024;

  void lay_out(const std::vector<PrintedLine>& lines, std::string& out) const {
    for (const auto& line : lines) {
      std::span<const Run> runs;
      if (runs_ != nullptr && line.number <= runs_->lines()) runs = runs_->line(line.number - 1);
      if (line.snip) write_snip(layout_, out);
      write_line(layout_, line.number, line.text, runs, out);
    }
  }

  // Lays out batches of this round until none is left; called with the lock held.
  void take_batches(std::unique_lock<std::mutex>& lock) {
    while (next_ < used_) {
      const std::size_t i = next_++;
      ++busy_;
      lock.unlock();
      lay_out(batches_[i], laid_out_[i]);
      lock.lock();
      --busy_;
    }
    done_.notify_all();
  }

  void help() {
    std::unique_lock lock(mutex_);
    while (true) {
      work_.wait(lock, [this] { return quit_ || next_ < used_; });
      if (quit_) return;
      take_batches(lock);
    }
  }

  void run() {
    const std::size_t used = std::min(batch_ + 1, batches_.size());
    if (used == 1) {
      lay_out(batches_[0], output_.buffer);
      status_ = flush_if_full(output_);
    } else {
      if (helpers_.empty()) {
        for (std::size_t i = 1; i < batches_.size(); ++i) helpers_.emplace_back([this] { help(); });
      }
      std::unique_lock lock(mutex_);
      used_ = used;
      next_ = 0;
      work_.notify_all();
      take_batches(lock);
      done_.wait(lock, [this] { return busy_ == 0; });
      lock.unlock();
      for (std::size_t i = 0; i < used && status_; ++i) {
        output_.buffer += laid_out_[i];
        laid_out_[i].clear();
        status_ = flush_if_full(output_);
      }
    }
    for (auto& batch : batches_) batch.clear();
    batch_ = 0;
  }

  const Layout& layout_;
  const FileRuns* runs_;
  Output& output_;
  std::vector<std::vector<PrintedLine>> batches_;
  std::vector<std::string> laid_out_;
  std::size_t batch_ = 0;
  std::size_t bytes_ = 0;
  scrivel::Status status_;

  std::mutex mutex_;
  std::condition_variable work_;  // a round has batches to take, or it is time to quit
  std::condition_variable done_;  // a thread has finished its batches
  std::size_t used_ = 0;          // batches in this round
  std::size_t next_ = 0;          // the next batch to take
  std::size_t busy_ = 0;          // threads laying out a batch
  bool quit_ = false;
  std::vector<std::jthread> helpers_;  // last, so they are joined before the rest goes
};

std::string_view mark_for(const Text& text) {
  if (text.binary) return "<BINARY>";
  if (text.utf8.empty()) return "<EMPTY>";
  return {};
}

}  // namespace

std::uint64_t lines_to_highlight(const Options& options, std::string_view text) {
  return last_printed(merged_ranges(options.ranges), count_lines(text));
}

scrivel::Status print_file(const PrintJob& job, Output& output) {
  const auto& text = job.text->utf8;
  const auto ranges = merged_ranges(job.options->ranges);
  const Layout layout =
      make_layout(*job.options, job.width, last_printed(ranges, count_lines(text)), *job.styles);
  write_header(layout, job.name, mark_for(*job.text), output.buffer);

  Rounds rounds(layout, job.runs, std::max(1u, job.jobs), output);
  std::uint64_t number = 0, printed = 0;
  std::size_t range = 0;
  scrivel::for_each_line(text, [&](std::string_view line) {
    ++number;
    while (range < ranges.size() && ranges[range].last < number) ++range;
    if (range == ranges.size() || number < ranges[range].first) return;
    rounds.add({number, line, layout.style.snip && printed != 0 && number > printed + 1});
    printed = number;
  });
  if (auto status = rounds.finish(); !status) return status;
  write_footer(layout, output.buffer);
  return {};
}

void print_frame(const PrintJob& job, std::string_view mark, Output& output) {
  const Layout layout = make_layout(*job.options, job.width, 0, *job.styles);
  write_header(layout, job.name, mark, output.buffer);
  write_footer(layout, output.buffer);
}

}  // namespace tinct
