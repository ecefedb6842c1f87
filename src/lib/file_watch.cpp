// SPDX-License-Identifier: MIT
// The watch of a followed file: inotify events on the file the descriptor names, or a look at its
// link count and name by time.
#include "file_watch.hpp"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <fmt/format.h>

namespace scrivel {
namespace {

constexpr std::uint32_t kWatched = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

std::string descriptor_path(int fd) {
  return fmt::format("/proc/self/fd/{}", fd);
}

// A file whose last name is gone: /proc reads its old name with this after it.
constexpr std::string_view kDeleted = " (deleted)";

}  // namespace

FileWatch::FileWatch(int fd, bool use_inotify, std::chrono::milliseconds look_every)
    : fd_(fd), look_every_(look_every), next_look_(Clock::now() + look_every) {
  if (use_inotify) {
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // The descriptor's entry in /proc leads to the file itself, whatever it is called now.
    if (inotify_ &&
        ::inotify_add_watch(inotify_.get(), descriptor_path(fd).c_str(), kWatched) < 0) {
      inotify_.reset();
    }
  }
  if (!inotify_) name_ = current_name();
}

std::optional<FileWatch::Clock::time_point> FileWatch::next_look() const {
  if (inotify_) return std::nullopt;
  return next_look_;
}

std::string FileWatch::current_name() const {
  char name[4096];
  const ssize_t n = ::readlink(descriptor_path(fd_).c_str(), name, sizeof name);
  return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

FileChanges FileWatch::look() {
  FileChanges changes;
  if (inotify_) {
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t n = ::read(inotify_.get(), events, sizeof events);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, events + at, sizeof event);
        at += static_cast<ssize_t>(sizeof event + event.len);
        if (event.mask & (IN_MODIFY | IN_ATTRIB)) changes.touched = true;
        if (event.mask & IN_MOVE_SELF) changes.renamed = true;
        if (event.mask & IN_DELETE_SELF) changes.removed = true;
      }
    }
  } else {
    const auto now = Clock::now();
    if (now < next_look_) return changes;
    next_look_ = now + look_every_;
    changes.touched = true;
    const std::string name = current_name();
    if (!name.empty() && name != name_ && !name.ends_with(kDeleted)) changes.renamed = true;
    name_ = name;
  }
  // The last name going shows as a change of the link count while the pager holds the file open.
  if (changes.touched) {
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && info.st_nlink == 0) changes.removed = true;
  }
  // Said once.
  if (changes.removed) {
    changes.removed = !removed_;
    removed_ = true;
  }
  return changes;
}

}  // namespace scrivel
