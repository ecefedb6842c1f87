// SPDX-License-Identifier: MIT
// Watching a regular file the pager reads, while it is followed: inotify where the system has it,
// else a look at its size and name every so often.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "scrivel/base/descriptor.hpp"

namespace scrivel {

// What a look at the file found since the last one.
struct FileChanges {
  bool touched = false;  // written, truncated, or its attributes changed: its size is worth asking
  bool renamed = false;
  bool removed = false;
};

class FileWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // How often a file is looked at where inotify cannot tell.
  static constexpr std::chrono::milliseconds kLookEvery{250};

  // Watches the file open as `fd`; through inotify unless `use_inotify` is false or it fails,
  // in which case it looks every `look_every`.
  FileWatch(int fd, bool use_inotify = true, std::chrono::milliseconds look_every = kLookEvery);

  // The inotify descriptor to wait on, or -1 when the file is looked at by time.
  int descriptor() const { return inotify_.get(); }
  // When the next look is due, for a watch without inotify.
  std::optional<Clock::time_point> next_look() const;
  // Reads what inotify has, or, once a look is due, the file's name: what changed.
  FileChanges look();

 private:
  std::string current_name() const;

  int fd_;
  std::chrono::milliseconds look_every_;
  Descriptor inotify_;
  Clock::time_point next_look_;
  std::string name_;  // what /proc says the descriptor's file is called, for a watch by time
  bool removed_ = false;
};

}  // namespace scrivel
