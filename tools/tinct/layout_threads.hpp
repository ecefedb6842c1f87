// SPDX-License-Identifier: MIT
// Laying a file's lines out on threads of their own, each part into a buffer of its own, and
// writing the buffers out in order with writev, so that no byte of the output is copied twice.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "layout.hpp"
#include "output.hpp"
#include "runs.hpp"
#include "scrivel/error.hpp"

namespace tinct {

// Below this many bytes of text a file is laid out on the thread that prints it: its layout
// takes less than a thread costs to start.
inline constexpr std::size_t kParallelLayoutBytes = 256 << 10;

// How many threads to lay out `bytes` of text on when `jobs` threads may run (0: one per CPU
// this process may run on): none for a small file, under an address-space limit (each thread
// reserves a stack and a malloc arena), or with one job.
std::size_t layout_threads_for(std::size_t bytes, unsigned jobs);

struct LayoutPart;

// The runs of lines from a piece's line `first` on, shared by the parts cut from it.
struct RunsFrom {
  std::shared_ptr<const FileRuns> runs;
  std::size_t first = 0;
};

class LayoutThreads {
 public:
  // Starts up to `threads` threads laying rows out with `layout`, borrowed for their life;
  // fewer when the system gives no more. With `map_rows`, each part's rows are mapped too, and
  // the records go to the output's map with the part.
  LayoutThreads(const Layout& layout, std::size_t threads, bool map_rows);
  LayoutThreads(const LayoutThreads&) = delete;
  LayoutThreads& operator=(const LayoutThreads&) = delete;
  // Stops the threads once they are through the part they are at; what is not written is
  // dropped.
  ~LayoutThreads();

  std::size_t size() const { return threads_.size(); }

  // Queues `lines` lines (all of them with SIZE_MAX) from the start of `rest`, which `owner`
  // keeps alive and which then starts after them, numbered from `number`: those that `runs` has
  // runs for with them, and any further ones plain. While as many parts wait as the threads may
  // have in flight, writes what is ready and waits for more. The lines taken (fewer when `rest`
  // ends first), or the first write error; memory running out in a thread throws bad_alloc here
  // once the parts before that one are written.
  scrivel::Result<std::size_t> add(std::uint64_t number, std::string_view& rest,
                                   const std::shared_ptr<const void>& owner, std::size_t lines,
                                   const RunsFrom& runs, Output& output);
  // Writes out the buffer of `output`, then the parts laid out at the front of the queue, in
  // order; with `all`, every part, waiting for the threads.
  scrivel::Status write_ready(Output& output, bool all);

 private:
  void serve();
  void queue(std::unique_ptr<LayoutPart> part);
  // Parts queued or laid out but not written that the threads may have at once.
  std::size_t most_in_flight() const;

  const Layout& layout_;
  const bool map_rows_;
  std::mutex mutex_;
  std::condition_variable waiting_;                // a part was queued, or the threads are stopping
  std::condition_variable done_;                   // a part was laid out
  std::deque<std::unique_ptr<LayoutPart>> parts_;  // in the order of the output
  std::vector<std::string> spare_;  // buffers written out, kept with their room for new parts
  bool stop_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace tinct
