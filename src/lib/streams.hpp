// SPDX-License-Identifier: MIT
// The content that arrives while the pager runs: the feed's queue and the descriptor the pager
// reads, taken into the content lines a slice at a time between events.
#pragma once

#include <poll.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fd_source.hpp"
#include "feed_channel.hpp"
#include "scrivel/feed.hpp"
#include "scrivel/line_store.hpp"

namespace scrivel {

struct Streams {
  std::shared_ptr<detail::FeedChannel> feed;
  std::optional<DescriptorSource> descriptor;
  // Where the poll entries of the last wait put each: an index into them, or -1.
  int feed_entry = -1;
  int descriptor_entry = -1;
  int file_watch_entry = -1;
  // A run takes from the feed on its thread: a feed made while it runs is taken there too.
  bool attached = false;

  Streams() = default;
  Streams(Streams&&) noexcept = default;
  Streams& operator=(Streams&&) noexcept = default;
  // A feed outlives its pager in the threads that hold it: they are let go.
  ~Streams();
};

// Whether the pager has sources of its own this run: a feed or a descriptor.
bool streaming(const Streams& streams);
// Whether a source may still bring lines: the input has not ended and was not stopped.
bool input_coming(const Streams& streams);

// The poll entries of what is to be waited for (the feed's eventfd, the descriptor while it is
// read, the followed file's watch), appended to `fds`, their places noted.
void add_poll_entries(Streams& streams, std::vector<pollfd>& fds);
// Whether bytes already read wait to be cut into lines, so that the loop should not sleep.
bool holds_content(const Streams& streams);
// When the followed file is next to be looked at, where no inotify tells of its changes.
std::optional<std::chrono::steady_clock::time_point> next_file_look(const Streams& streams);

// What one take of arrivals did, besides the lines it appended.
struct Arrivals {
  bool ended = false;      // the last source ended with this take: the input is complete
  bool truncated = false;  // the followed file was cut short: the lines went, and come again
  std::string message;     // for the bottom row: a failed read, a renamed or removed file
};

// Takes a slice of what the sources have ready (by the poll entries `fds` of the last wait) into
// `lines`: a chunk of the feed and a read of the descriptor. `follow` says whether a regular
// file at its end is watched for more.
Arrivals take_arrivals(Streams& streams, Lines& lines, std::span<const pollfd> fds, bool follow);

// The run's start on this thread: the feed, and any made for the run later, is taken here.
void attach_feed(Streams& streams);
// A fresh feed in place of the one there, which is closed: its queued lines are dropped and its
// producers let go.
std::shared_ptr<detail::FeedChannel> renew_feed(Streams& streams);

// The reader stopped the input: the descriptor is closed and the feed told.
void stop_input(Streams& streams);
// The run is over: the descriptor is closed and the feed's queue closed for good.
void close_sources(Streams& streams);

// How far the input has come, for the progress row.
Progress progress_of(Streams& streams, const Lines& lines);

}  // namespace scrivel
