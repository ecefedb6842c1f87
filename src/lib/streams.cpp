// SPDX-License-Identifier: MIT
// Taking what the feed and the descriptor bring into the content lines, a slice at a time.
#include "streams.hpp"

namespace scrivel {
namespace {

bool ready(std::span<const pollfd> fds, int entry) {
  if (entry < 0 || static_cast<std::size_t>(entry) >= fds.size()) return false;
  return (fds[static_cast<std::size_t>(entry)].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// A regular file at its end, while followed: its watch tells of writes, truncation and renames,
// and it is looked at once as the watch begins, for what came before.
void follow_file(Streams& streams, DescriptorSource& source, std::span<const pollfd> fds,
                 Lines& lines, Arrivals& arrivals) {
  const bool new_watch = source.file_watch() == nullptr;
  source.watch(true);
  FileWatch* watch = source.file_watch();
  if (watch == nullptr) return;
  FileChanges changes;
  if (new_watch) {
    changes.touched = true;
  } else if (watch->descriptor() < 0 || ready(fds, streams.file_watch_entry)) {
    changes = watch->look();
  }
  if (changes.renamed) arrivals.message = "File renamed";
  if (changes.removed) arrivals.message = "File removed";
  if (changes.touched && source.look_again()) {
    lines.clear();
    arrivals.truncated = true;
    arrivals.message = "File truncated";
  }
}

}  // namespace

Streams::~Streams() {
  if (feed) feed->queue.close();
}

bool streaming(const Streams& streams) {
  return (streams.feed && !streams.feed->queue.closed()) || streams.descriptor.has_value();
}

bool input_coming(const Streams& streams) {
  return (streams.feed && !streams.feed->queue.finished()) ||
         (streams.descriptor && streams.descriptor->reading());
}

void add_poll_entries(Streams& streams, std::vector<pollfd>& fds) {
  const auto add = [&fds](int fd) {
    if (fd < 0) return -1;
    fds.push_back({fd, POLLIN, 0});
    return static_cast<int>(fds.size() - 1);
  };
  streams.feed_entry = streams.feed ? add(streams.feed->queue.wake_descriptor()) : -1;
  streams.descriptor_entry = -1;
  streams.file_watch_entry = -1;
  if (!streams.descriptor) return;
  DescriptorSource& source = *streams.descriptor;
  if (source.reading()) streams.descriptor_entry = add(source.descriptor());
  if (FileWatch* watch = source.file_watch()) streams.file_watch_entry = add(watch->descriptor());
}

bool holds_content(const Streams& streams) {
  return streams.descriptor && streams.descriptor->holding();
}

std::optional<std::chrono::steady_clock::time_point> next_file_look(const Streams& streams) {
  if (!streams.descriptor) return std::nullopt;
  const FileWatch* watch = streams.descriptor->file_watch();
  if (watch == nullptr) return std::nullopt;
  return watch->next_look();
}

Arrivals take_arrivals(Streams& streams, Lines& lines, std::span<const pollfd> fds, bool follow) {
  Arrivals arrivals;
  const bool was_coming = input_coming(streams);
  if (streams.feed) {
    if (const auto chunk = streams.feed->queue.take_chunk()) chunk->move_into(lines);
    streams.feed->queue.settle_wake();
  }
  if (streams.descriptor) {
    DescriptorSource& source = *streams.descriptor;
    if (source.holding() || (source.reading() && ready(fds, streams.descriptor_entry))) {
      const auto slice = source.read_slice(lines);
      if (!slice.failure.empty()) arrivals.message = "Reading failed: " + slice.failure;
    }
    if (follow && source.regular() && source.open() && !source.reading()) {
      follow_file(streams, source, fds, lines, arrivals);
    } else if (!follow) {
      source.watch(false);
    }
  }
  arrivals.ended = was_coming && !input_coming(streams);
  return arrivals;
}

void attach_feed(Streams& streams) {
  streams.attached = true;
  if (streams.feed) streams.feed->queue.attach();
}

std::shared_ptr<detail::FeedChannel> renew_feed(Streams& streams) {
  if (streams.feed) streams.feed->queue.close();
  streams.feed = std::make_shared<detail::FeedChannel>();
  if (streams.attached) streams.feed->queue.attach();
  return streams.feed;
}

void stop_input(Streams& streams) {
  if (streams.descriptor) streams.descriptor->close();
  if (streams.feed) streams.feed->queue.stop();
}

void close_sources(Streams& streams) {
  streams.attached = false;
  streams.descriptor.reset();
  if (streams.feed) streams.feed->queue.close();
  streams.feed.reset();
}

Progress progress_of(Streams& streams, const Lines& lines) {
  Progress progress;
  progress.lines = lines.size();
  if (streams.feed) {
    progress.bytes += streams.feed->queue.bytes_taken();
    progress.expected_bytes = streams.feed->queue.expected();
  }
  if (streams.descriptor) {
    DescriptorSource& source = *streams.descriptor;
    progress.bytes += source.bytes_read();
    if (source.regular()) {
      source.refresh_size();
      progress.expected_bytes = source.size();
    }
  }
  return progress;
}

}  // namespace scrivel
