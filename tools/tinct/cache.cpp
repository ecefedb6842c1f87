// SPDX-License-Identifier: MIT
// The cache directory: where it is, the checks before it is used, entries written whole through
// a temporary file and a rename, and eviction of the least recently used entries.
#include "cache.hpp"

#include <ksyntaxhighlighting_version.h>
#include <KSyntaxHighlighting/Format>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>

#include "highlight.hpp"
#include "scrivel/base/descriptor.hpp"
#include "scrivel/base/signal_action.hpp"
#include "scrivel/base/system_io.hpp"

namespace tinct {
namespace {

namespace ksh = KSyntaxHighlighting;

// A temporary file this old belongs to a run that died before its rename.
constexpr std::time_t kStaleTemporary = 3600;
constexpr std::string_view kTemporaryPrefix = ".tmp.";

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view(value);
}

std::string entry_name(const CacheKey& key) {
  std::string name;
  for (const unsigned char byte : key.bytes) name += fmt::format("{:02x}", byte);
  return name;
}

bool is_entry_name(std::string_view name) {
  return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

using scrivel::Descriptor;

bool write_all(int fd, std::string_view bytes) {
  return scrivel::write_fully(fd, bytes) == 0;
}

// Opens `path` as a directory, refusing a symbolic link in its last component.
int open_directory(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool older_than(const struct stat& info, std::time_t age) {
  return info.st_mtim.tv_sec + age < std::time(nullptr);
}

}  // namespace

CacheSettings cache_settings_from_environment() {
  CacheSettings settings;
  if (environment("TINCT_CACHE") == "off") return settings;
  if (const auto size = parse_cache_size(environment("TINCT_CACHE_MAX"))) {
    settings.max_bytes = *size;
  }
  if (const auto dir = environment("TINCT_CACHE_DIR"); !dir.empty()) {
    settings.directory = dir;
  } else if (const auto xdg = environment("XDG_CACHE_HOME"); xdg.starts_with('/')) {
    // A relative XDG_CACHE_HOME is invalid and to be ignored.
    settings.parent = xdg;
    settings.directory = std::string(xdg) + "/tinct";
  } else if (const auto home = environment("HOME"); home.starts_with('/')) {
    settings.parent = std::string(home) + "/.cache";
    settings.directory = settings.parent + "/tinct";
  }
  return settings;
}

std::optional<std::uint64_t> parse_cache_size(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data()) return std::nullopt;
  const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
  unsigned shift = 0;
  if (suffix == "K" || suffix == "k") {
    shift = 10;
  } else if (suffix == "M") {
    shift = 20;
  } else if (suffix == "G") {
    shift = 30;
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  if (value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

CacheKey cache_key(std::string_view text, const ksh::Definition& definition) {
  std::string about =
      fmt::format("tinct cache entry {}\nKSyntaxHighlighting {}\nlimit {}\n", kEntryVersion,
                  SyntaxHighlighting_VERSION_STRING, kHighlightLimit);
  std::vector<std::string> definitions;
  definitions.push_back(
      fmt::format("{}\t{}\n", definition.name().toStdString(), definition.version()));
  for (const auto& included : definition.includedDefinitions()) {
    definitions.push_back(
        fmt::format("{}\t{}\n", included.name().toStdString(), included.version()));
  }
  std::sort(definitions.begin() + 1, definitions.end());
  for (const auto& line : definitions) about += line;

  // The length first, so no text can pass for a different description.
  std::string head;
  const std::uint64_t length = about.size();
  head.append(reinterpret_cast<const char*>(&length), sizeof length);
  head += about;
  XXH3_state_t* state = XXH3_createState();
  XXH3_128bits_reset(state);
  XXH3_128bits_update(state, head.data(), head.size());
  XXH3_128bits_update(state, text.data(), text.size());
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state));
  XXH3_freeState(state);
  CacheKey key;
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), key.bytes.begin());
  return key;
}

std::vector<FormatName> format_names(const ksh::Definition& definition) {
  std::vector<FormatName> names(1);
  const auto add = [&](const ksh::Definition& from) {
    const std::string definition_name = from.name().toStdString();
    for (const auto& format : from.formats()) {
      if (format.id() >= names.size()) names.resize(format.id() + 1u);
      names[format.id()] = {definition_name, format.name().toStdString()};
    }
  };
  add(definition);
  for (const auto& included : definition.includedDefinitions()) add(included);
  return names;
}

std::optional<Cache> Cache::open(const CacheSettings& settings) {
  if (settings.directory.empty()) return std::nullopt;
  int fd = open_directory(settings.directory);
  if (fd < 0 && errno == ENOENT) {
    if (!settings.parent.empty()) ::mkdir(settings.parent.c_str(), 0700);
    ::mkdir(settings.directory.c_str(), 0700);
    fd = open_directory(settings.directory);
  }
  if (fd < 0) return std::nullopt;
  Descriptor dir(fd);
  // Anyone else who could write here could plant entries, or swap them for links.
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::nullopt;
  }
  return Cache(dir.release(), settings.max_bytes);
}

Cache::Cache(Cache&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), max_bytes_(other.max_bytes_) {}

Cache::~Cache() {
  if (fd_ >= 0) ::close(fd_);
}

bool Cache::load(const CacheKey& key, std::span<const FormatName> formats, std::size_t lines,
                 const RunsPieceSink& sink) const {
  // O_NONBLOCK: a FIFO in place of an entry must not stall the open.
  Descriptor entry(
      ::openat(fd_, entry_name(key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (entry.get() < 0) return false;
  struct stat info {};
  if (::fstat(entry.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      static_cast<std::uint64_t>(info.st_size) > max_bytes_ || info.st_size == 0) {
    return false;
  }
  // Mapped, and its pages given back as they are read, so that a large entry is never held
  // whole. Entries are only ever replaced by a rename, never cut short in place, so the
  // mapping stays whole while it is read.
  const auto size = static_cast<std::size_t>(info.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, entry.get(), 0);
  if (mapped == MAP_FAILED) return false;
  const struct Unmap {
    void* at;
    std::size_t size;
    ~Unmap() { ::munmap(at, size); }
  } unmap{mapped, size};
  auto* const base = static_cast<char*>(mapped);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const EntryPieces pieces{.sink = sink, .release = [&](std::size_t from, std::size_t to) {
                             from = from / page * page;
                             to = to / page * page;
                             if (from < to) ::madvise(base + from, to - from, MADV_DONTNEED);
                           }};
  const bool sound = decode_entry(std::string_view(base, size), key, formats, lines, pieces);
  // The modification time marks the last use, for eviction; the access time is often not kept.
  if (sound) ::futimens(entry.get(), nullptr);
  return sound;
}

std::optional<FileRuns> Cache::load(const CacheKey& key, std::span<const FormatName> formats,
                                    std::size_t lines) const {
  FileRuns runs;
  const bool sound = load(key, formats, lines, [&runs](std::size_t, const FileRuns& piece) {
    runs.add_lines(piece, 0, piece.lines());
    return true;
  });
  if (!sound) return std::nullopt;
  return runs;
}

void Cache::store(const CacheKey& key, const FileRuns& runs,
                  std::span<const FormatName> formats) const {
  if (auto writer = start_entry(key, formats)) {
    writer->add(runs);
    writer->commit(runs.lines());
  }
}

namespace {

std::string temporary_name(const std::string& name, std::string_view kind) {
  return fmt::format("{}{}.{}.{}{}", kTemporaryPrefix, name, ::getpid(),
                     std::chrono::steady_clock::now().time_since_epoch().count(), kind);
}

// Encoded lines go to the scratch file in blocks of this size, and are copied in such blocks.
constexpr std::size_t kWriteBlock = 1 << 20;

}  // namespace

std::optional<EntryWriter> Cache::start_entry(const CacheKey& key,
                                              std::span<const FormatName> formats) const {
  // Unlinked at once: it is only ever reached through its descriptor, and goes with it.
  const std::string scratch_name = temporary_name(entry_name(key), ".lines");
  const int scratch =
      ::openat(fd_, scratch_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (scratch < 0) return std::nullopt;
  ::unlinkat(fd_, scratch_name.c_str(), 0);
  return EntryWriter(*this, key, formats, scratch);
}

EntryWriter::EntryWriter(const Cache& cache, const CacheKey& key,
                         std::span<const FormatName> formats, int scratch)
    : cache_(&cache), key_(key), encoder_(formats), scratch_(scratch) {}

EntryWriter::EntryWriter(EntryWriter&& other) noexcept
    : cache_(other.cache_),
      key_(other.key_),
      encoder_(std::move(other.encoder_)),
      scratch_(std::exchange(other.scratch_, -1)),
      pending_(std::move(other.pending_)),
      written_(other.written_),
      failed_(other.failed_) {}

EntryWriter::~EntryWriter() {
  if (scratch_ >= 0) ::close(scratch_);
}

bool EntryWriter::write_pending() {
  if (!failed_ && !pending_.empty()) {
    // A file size limit (ulimit -f) would end the process with SIGXFSZ on the write that
    // crosses it; ignored meanwhile, that write fails with EFBIG instead.
    const scrivel::ScopedSignalAction quiet(SIGXFSZ, SIG_IGN);
    failed_ = !write_all(scratch_, pending_);
    written_ += pending_.size();
  }
  pending_.clear();
  // An entry over the size limit would be evicted at once: it is not written on.
  if (written_ > cache_->max_bytes_) failed_ = true;
  return !failed_;
}

void EntryWriter::add(const FileRuns& runs) {
  if (failed_) return;
  encoder_.add(runs, pending_);
  if (pending_.size() >= kWriteBlock) write_pending();
}

void EntryWriter::commit(std::uint64_t lines) {
  if (!write_pending() || encoder_.lines() != lines) return;
  const std::string head = encoder_.payload_head();
  const std::uint64_t payload_size = head.size() + written_;
  if (kEntryHeaderSize + payload_size > cache_->max_bytes_) return;
  const scrivel::ScopedSignalAction quiet(SIGXFSZ, SIG_IGN);
  const int dir = cache_->fd_;
  const std::string name = entry_name(key_);
  const std::string temporary = temporary_name(name, "");
  Descriptor file(
      ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return;
  // The header goes in last, once the checksum over the copied lines is known.
  PayloadChecksum checksum;
  checksum.add(head);
  bool written =
      write_all(file.get(), std::string(kEntryHeaderSize, '\0')) && write_all(file.get(), head);
  std::string block(kWriteBlock, '\0');
  for (std::uint64_t at = 0; written && at < written_;) {
    const ssize_t n = scrivel::retry_interrupted([&] {
      return ::pread(scratch_, block.data(), std::min<std::uint64_t>(block.size(), written_ - at),
                     static_cast<off_t>(at));
    });
    if (n <= 0) {
      written = false;
      break;
    }
    const std::string_view piece(block.data(), static_cast<std::size_t>(n));
    checksum.add(piece);
    written = write_all(file.get(), piece);
    at += static_cast<std::uint64_t>(n);
  }
  const std::string header = entry_header(key_, payload_size, checksum.value());
  written = written && ::pwrite(file.get(), header.data(), header.size(), 0) ==
                           static_cast<ssize_t>(header.size());
  const bool closed = ::close(file.release()) == 0;
  // The rename replaces an older or unsound entry of the same key in one step; a reader sees
  // the old file or the new one, never part of either.
  if (!written || !closed || ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return;
  }
  cache_->evict();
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
    const bool temporary = name.starts_with(kTemporaryPrefix);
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
