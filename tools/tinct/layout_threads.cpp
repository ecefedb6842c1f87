// SPDX-License-Identifier: MIT
// Parts of a file laid out by whichever thread is free, written out strictly in their order.
#include "layout_threads.hpp"

#include <algorithm>
#include <new>
#include <span>
#include <system_error>

#include "fork_join.hpp"
#include "scrivel/base/system_io.hpp"
#include "scrivel/lines.hpp"

namespace tinct {

// Text a part holds at most: small enough that the last piece of a file is spread over the
// threads, large enough that a part's hand-over costs nothing beside its layout.
constexpr std::size_t kPartBytes = 32 << 10;
// Parts queued or laid out but not yet written, per thread: enough that no thread waits for
// the next part, few enough that the buffers stay a few megabytes.
constexpr std::size_t kPartsPerThread = 4;

// Lines of a file, the first `lines_with_runs` with the runs of `runs` from its line
// `first_line` on. The buffer is the part's own until it is written.
struct LayoutPart {
  std::uint64_t number = 1;  // of its first line
  std::string_view text;
  std::shared_ptr<const void> owner;     // of the text
  std::shared_ptr<const FileRuns> runs;  // of the piece it was cut from; none: plain
  std::size_t first_line = 0;
  std::size_t lines_with_runs = 0;
  std::string out;
  RowMap map;  // the records of the rows in `out`
  enum class State : std::uint8_t { Waiting, Taken, Done, OutOfMemory } state = State::Waiting;
};

namespace {

void lay_out(const Layout& layout, LayoutPart& part) {
  std::string_view rest = part.text;
  std::uint64_t number = part.number;
  for (std::size_t i = 0; !rest.empty(); ++i, ++number) {
    const std::string_view line = scrivel::take_line(rest);
    const std::span<const Run> runs =
        i < part.lines_with_runs ? part.runs->line(part.first_line + i) : std::span<const Run>();
    map_rows(part.map, number, layout.gutter, write_line(layout, number, line, runs, part.out));
  }
}

}  // namespace

std::size_t layout_threads_for(std::size_t bytes, unsigned jobs) {
  const unsigned threads = jobs == 0 ? available_cpus() : jobs;
  if (bytes < kParallelLayoutBytes || threads <= 1 || address_space_limited()) return 0;
  // Layout takes a tenth of highlighting's time: a few threads keep up with all the others, and
  // on two CPUs one more thread only takes time from the highlighting.
  return std::min<std::size_t>({threads / 4, 4, bytes / kParallelLayoutBytes});
}

LayoutThreads::LayoutThreads(const Layout& layout, std::size_t threads, bool map_rows)
    : layout_(layout), map_rows_(map_rows) {
  threads_.reserve(threads);
  try {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those started do the work.
  }
}

LayoutThreads::~LayoutThreads() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    waiting_.notify_all();
  }
  threads_.clear();  // joins
}

void LayoutThreads::serve() {
  for (;;) {
    LayoutPart* part = nullptr;
    {
      std::unique_lock lock(mutex_);
      const auto waiting = [this] {
        return std::find_if(parts_.begin(), parts_.end(),
                            [](const auto& p) { return p->state == LayoutPart::State::Waiting; });
      };
      waiting_.wait(lock, [&] { return stop_ || waiting() != parts_.end(); });
      if (stop_) return;
      part = waiting()->get();
      part->state = LayoutPart::State::Taken;
    }
    auto state = LayoutPart::State::Done;
    try {
      lay_out(layout_, *part);
    } catch (const std::bad_alloc&) {
      state = LayoutPart::State::OutOfMemory;
    }
    const std::lock_guard lock(mutex_);
    part->state = state;
    done_.notify_all();
  }
}

std::size_t LayoutThreads::most_in_flight() const {
  return threads_.size() * kPartsPerThread;
}

void LayoutThreads::queue(std::unique_ptr<LayoutPart> part) {
  const std::lock_guard lock(mutex_);
  if (!spare_.empty()) {
    part->out = std::move(spare_.back());
    spare_.pop_back();
  }
  part->map.on = map_rows_;
  parts_.push_back(std::move(part));
  waiting_.notify_one();
}

scrivel::Result<std::size_t> LayoutThreads::add(std::uint64_t number, std::string_view& rest,
                                                const std::shared_ptr<const void>& owner,
                                                std::size_t lines, const RunsFrom& runs,
                                                Output& output) {
  const std::size_t with_runs =
      runs.runs && runs.runs->lines() > runs.first ? runs.runs->lines() - runs.first : 0;
  std::size_t line = 0;
  while (!rest.empty() && line < lines) {
    auto part = std::make_unique<LayoutPart>();
    part->number = number + line;
    part->owner = owner;
    part->runs = runs.runs;
    part->first_line = runs.first + line;
    // Whole lines up to about kPartBytes; the line that passes it ends the part.
    std::size_t end = 0, taken = 0;
    while (end < rest.size() && line + taken < lines && (end < kPartBytes || taken == 0)) {
      const std::size_t feed = rest.find('\n', end);
      end = feed == std::string_view::npos ? rest.size() : feed + 1;
      ++taken;
    }
    part->text = rest.substr(0, end);
    part->lines_with_runs = line < with_runs ? std::min(taken, with_runs - line) : 0;
    rest.remove_prefix(end);
    line += taken;
    const bool full = [&] {
      const std::lock_guard lock(mutex_);
      return parts_.size() >= most_in_flight();
    }();
    if (full) {
      if (auto written = write_ready(output, false); !written)
        return scrivel::fail(written.error());
      std::unique_lock lock(mutex_);
      done_.wait(lock, [this] {
        return parts_.size() < most_in_flight() || parts_.front()->state >= LayoutPart::State::Done;
      });
    }
    queue(std::move(part));
  }
  if (auto written = write_ready(output, false); !written) return scrivel::fail(written.error());
  return line;
}

scrivel::Status LayoutThreads::write_ready(Output& output, bool all) {
  for (;;) {
    std::vector<std::unique_ptr<LayoutPart>> ready;
    bool out_of_memory = false;
    {
      std::unique_lock lock(mutex_);
      if (all) {
        done_.wait(lock, [this] {
          return parts_.empty() || parts_.front()->state >= LayoutPart::State::Done;
        });
      }
      while (!parts_.empty() && parts_.front()->state >= LayoutPart::State::Done) {
        if (parts_.front()->state == LayoutPart::State::OutOfMemory) {
          out_of_memory = true;
          break;
        }
        ready.push_back(std::move(parts_.front()));
        parts_.pop_front();
      }
    }
    std::vector<std::string_view> pieces;
    pieces.reserve(ready.size() + 1);
    if (!output.buffer.empty()) pieces.emplace_back(output.buffer);
    for (const auto& part : ready) pieces.emplace_back(part->out);
    std::size_t bytes = 0;
    for (const auto piece : pieces) bytes += piece.size();
    auto written = scrivel::write_all(output.fd, pieces);
    output.flushed += bytes;
    output.buffer.clear();
    if (output.map.on) {
      for (const auto& part : ready) output.map.records += part->map.records;
      flush_map(output.map);
    }
    {
      const std::lock_guard lock(mutex_);
      for (auto& part : ready) {
        if (spare_.size() >= most_in_flight()) break;
        part->out.clear();
        spare_.push_back(std::move(part->out));
      }
    }
    if (!written) return written;
    if (out_of_memory) throw std::bad_alloc();
    const std::lock_guard lock(mutex_);
    if (!all || parts_.empty()) return {};
  }
}

}  // namespace tinct
