// SPDX-License-Identifier: MIT
// Cache entries read back (in blocks when they are big), written through a temporary file and a
// rename, and eviction of the least recently used entries.
#include "cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <tuple>
#include <utility>

#include "cache_directory.hpp"
#include "runs.hpp"
#include "scrivel/base/descriptor.hpp"
#include "scrivel/base/signal_action.hpp"
#include "scrivel/base/system_io.hpp"

namespace tinct {
namespace {

using scrivel::Descriptor;

// A temporary file this old belongs to a run that died before its rename.
constexpr std::time_t kStaleTemporary = 3600;

// Reads `size` bytes of `fd` into `bytes`; false on an error or when the file has fewer.
bool read_exactly(int fd, char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        scrivel::retry_interrupted([&] { return ::read(fd, bytes + done, size - done); });
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads `size` bytes of `fd` at `offset` into `bytes`; false on an error or when it has fewer.
bool read_exactly_at(int fd, std::uint64_t offset, char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = scrivel::retry_interrupted(
        [&] { return ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done)); });
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  return scrivel::write_fully(fd, bytes) == 0;
}

bool older_than(const struct stat& info, std::time_t age) {
  return info.st_mtim.tv_sec + age < std::time(nullptr);
}

}  // namespace

std::optional<Cache> Cache::open(const CacheSettings& settings) {
  if (settings.directory.empty()) return std::nullopt;
  scrivel::Descriptor dir = open_cache_directory(settings);
  if (!dir) return std::nullopt;
  return Cache(dir.release(), settings.max_bytes);
}

Cache::Cache(Cache&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), max_bytes_(other.max_bytes_) {}

Cache::~Cache() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<CachedFile> Cache::load(const CacheKey& key, std::size_t lines) const {
  CachedFile file;
  if (load(key, lines, gather_into(file)) != EntryLoad::Hit) return std::nullopt;
  return file;
}

EntryLoad Cache::load(const CacheKey& key, std::size_t lines, const EntryPieces& pieces,
                      std::uint64_t held) const {
  // O_NONBLOCK: a FIFO in place of an entry must not stall the open.
  Descriptor entry(
      ::openat(fd_, entry_name(key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (entry.get() < 0) return EntryLoad::Miss;
  struct stat info {};
  if (::fstat(entry.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      static_cast<std::uint64_t>(info.st_size) > max_bytes_ || info.st_size == 0) {
    return EntryLoad::Miss;
  }
  // Read with pread, never mapped: an entry that another process cuts short in place meanwhile
  // is then a short read, where a mapping of the file would raise SIGBUS at the first page past
  // its new end. A small entry is read whole into memory of this run's own, and then read on as
  // it was checked whatever becomes of the file.
  const auto size = static_cast<std::uint64_t>(info.st_size);
  std::string copy;
  if (size <= held) {
    copy.resize_and_overwrite(static_cast<std::size_t>(size),
                              [](char*, std::size_t n) { return n; });
    if (!read_exactly(entry.get(), copy.data(), copy.size())) return EntryLoad::Miss;
  }
  const EntryReader from_file = [fd = entry.get()](std::uint64_t offset, char* out,
                                                   std::size_t wanted) {
    return read_exactly_at(fd, offset, out, wanted);
  };
  const EntryReader from_copy = [&copy](std::uint64_t offset, char* out, std::size_t wanted) {
    if (offset > copy.size() || wanted > copy.size() - offset) return false;
    std::memcpy(out, copy.data() + offset, wanted);
    return true;
  };
  const EntryLoad loaded =
      decode_entry(size <= held ? from_copy : from_file, size, key, lines, pieces);
  // The modification time marks the last use, for eviction; the access time is often not kept.
  if (loaded == EntryLoad::Hit) ::futimens(entry.get(), nullptr);
  return loaded;
}

void Cache::store(const CacheKey& key, const FileRuns& runs, const Styles& styles) const {
  auto writer = start_entry(key, styles);
  if (!writer) return;
  writer->add(runs);
  writer->commit(runs.lines());
}

std::optional<EntryWriter> Cache::start_entry(const CacheKey& key, const Styles& styles) const {
  const Cache& cache = *this;
  const std::string temporary = temporary_name(key);
  const int fd = ::openat(cache.fd_, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  return EntryWriter(cache, key, styles, fd, temporary);
}

EntryWriter::EntryWriter(const Cache& cache, const CacheKey& key, const Styles& styles, int fd,
                         std::string temporary)
    : cache_(&cache), key_(key), encoder_(key, styles), fd_(fd), temporary_(std::move(temporary)) {
  // Room for the header, written last.
  const scrivel::ScopedSignalAction quiet(SIGXFSZ, SIG_IGN);
  if (!write_all(fd_, std::string(kEntryHeaderSize, '\0'))) failed_ = true;
}

EntryWriter::EntryWriter(EntryWriter&& other) noexcept
    : cache_(other.cache_),
      key_(other.key_),
      encoder_(std::move(other.encoder_)),
      fd_(std::exchange(other.fd_, -1)),
      temporary_(std::move(other.temporary_)),
      failed_(other.failed_) {}

EntryWriter::~EntryWriter() {
  drop();
}

void EntryWriter::drop() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  ::unlinkat(cache_->fd_, temporary_.c_str(), 0);
}

void EntryWriter::write(bool all) {
  constexpr std::size_t kWriteAt = 1 << 20;
  if (encoder_.size() + kEntryHeaderSize > cache_->max_bytes_) failed_ = true;
  if (failed_ || (!all && encoder_.waiting() < kWriteAt)) return;
  // A file size limit (ulimit -f) must fail the write, not end the process.
  const scrivel::ScopedSignalAction quiet(SIGXFSZ, SIG_IGN);
  if (!write_all(fd_, encoder_.take())) failed_ = true;
}

void EntryWriter::add_line(std::span<const Run> runs) {
  if (failed_) return;
  encoder_.line(runs);
  write(false);
}

void EntryWriter::add(const FileRuns& runs) {
  for (std::size_t line = 0; line < runs.lines() && !failed_; ++line) add_line(runs.line(line));
}

bool EntryWriter::commit(std::uint64_t lines) {
  if (fd_ < 0) return false;
  // A highlight that stopped early (its output failed, say) is not the file's.
  if (encoder_.lines() != lines) failed_ = true;
  if (!failed_) {
    encoder_.end();
    write(true);
  }
  bool placed = false;
  if (!failed_) {
    const scrivel::ScopedSignalAction quiet(SIGXFSZ, SIG_IGN);
    const std::string header = encoder_.header();
    placed = ::pwrite(fd_, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
    placed =
        ::close(std::exchange(fd_, -1)) == 0 && placed &&
        // The rename replaces an older or unsound entry of the same key in one step; a
        // reader sees the old file or the new one, never part of either.
        ::renameat(cache_->fd_, temporary_.c_str(), cache_->fd_, entry_name(key_).c_str()) == 0;
    if (!placed) ::unlinkat(cache_->fd_, temporary_.c_str(), 0);
  }
  drop();
  if (placed) cache_->evict();
  return placed;
}

void Cache::evict() const {
  const int listing_fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return;
  }
  struct Stored {
    std::string name;
    std::uint64_t size;
    timespec used;
  };
  std::vector<Stored> entries;
  std::uint64_t total = 0;
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    const bool temporary = is_temporary_name(name);
    if (!temporary && !is_entry_name(name)) continue;
    struct stat info {};
    if (::fstatat(fd_, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    if (temporary && older_than(info, kStaleTemporary)) {
      ::unlinkat(fd_, item->d_name, 0);
      continue;
    }
    total += static_cast<std::uint64_t>(info.st_size);
    if (!temporary)
      entries.push_back(
          {std::string(name), static_cast<std::uint64_t>(info.st_size), info.st_mtim});
  }
  ::closedir(listing);
  if (total <= max_bytes_) return;
  std::sort(entries.begin(), entries.end(), [](const Stored& a, const Stored& b) {
    return std::tie(a.used.tv_sec, a.used.tv_nsec) < std::tie(b.used.tv_sec, b.used.tv_nsec);
  });
  for (const auto& entry : entries) {
    if (total <= max_bytes_) break;
    if (::unlinkat(fd_, entry.name.c_str(), 0) == 0) total -= entry.size;
  }
}

}  // namespace tinct
