// SPDX-License-Identifier: MIT
// The cache directory: where it is, the checks before it is used, entries written whole through
// a temporary file and a rename, and eviction of the least recently used entries.
#include "cache.hpp"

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
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "runs.hpp"
#include "scrivel/base/descriptor.hpp"
#include "scrivel/base/signal_action.hpp"
#include "scrivel/base/system_io.hpp"
#include "visible.hpp"

namespace tinct {
namespace {

// A temporary file this old belongs to a run that died before its rename.
constexpr std::time_t kStaleTemporary = 3600;

// Entries and temporaries carry names that only tinct makes, "tinct-" and 32 hex digits, and
// ".tinct-" and those digits (or "tag", for the tag's) followed by ".PID.TIME.tmp": nothing
// else is ever removed.
constexpr std::string_view kEntryPrefix = "tinct-";
constexpr std::string_view kTemporaryPrefix = ".tinct-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kTagTemporary = "tag";
constexpr std::size_t kKeyDigits = 32;

// The standard mark of a cache directory (bford.info/cachedir), which backup tools skip; a
// directory is used only once it carries one.
constexpr std::string_view kTagName = "CACHEDIR.TAG";
constexpr std::string_view kTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";
constexpr std::string_view kTag =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This file is a cache directory tag created by tinct, whose cache this is.\n"
    "# For information about cache directory tags, see https://bford.info/cachedir/\n";

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view(value);
}

std::string hex_digits(const CacheKey& key) {
  std::string digits;
  for (const unsigned char byte : key.bytes) digits += fmt::format("{:02x}", byte);
  return digits;
}

std::string entry_name(const CacheKey& key) {
  return std::string(kEntryPrefix) + hex_digits(key);
}

bool is_hex(std::string_view digits) {
  return !digits.empty() && digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool is_decimal(std::string_view digits) {
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_entry_name(std::string_view name) {
  return name.starts_with(kEntryPrefix) && name.size() == kEntryPrefix.size() + kKeyDigits &&
         is_hex(name.substr(kEntryPrefix.size()));
}

bool is_temporary_name(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  name.remove_suffix(kTemporarySuffix.size());
  const auto dot = name.find('.');
  const std::string_view of = name.substr(0, dot);
  if (dot == std::string_view::npos ||
      !(of == kTagTemporary || (of.size() == kKeyDigits && is_hex(of)))) {
    return false;
  }
  name.remove_prefix(dot + 1);
  const auto second = name.find('.');
  return second != std::string_view::npos && is_decimal(name.substr(0, second)) &&
         is_decimal(name.substr(second + 1));
}

// A name for a new temporary of `of` (an entry's hex digits, or kTagTemporary), unique to this
// process and moment.
std::string temporary_name(std::string_view of) {
  return fmt::format("{}{}.{}.{}{}", kTemporaryPrefix, of, ::getpid(),
                     std::chrono::steady_clock::now().time_since_epoch().count(), kTemporarySuffix);
}

using scrivel::Descriptor;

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

bool write_all(int fd, std::string_view bytes) {
  return scrivel::write_fully(fd, bytes) == 0;
}

// Opens `path` as a directory, refusing a symbolic link in its last component.
int open_directory(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Makes the directory `path` (mode 0700), only inside a directory of this user's or a sticky
// one like /tmp: root with another user's HOME (after sudo -E) must not leave a directory there
// that its owner cannot write to.
bool make_directory(const std::string& path) {
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const auto slash = parent.rfind('/');
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  struct stat info {};
  if (::stat(parent.c_str(), &info) != 0 ||
      (info.st_uid != ::geteuid() && (info.st_mode & S_ISVTX) == 0)) {
    return false;
  }
  return ::mkdir(path.c_str(), 0700) == 0;
}

// What the directory's CACHEDIR.TAG is: the standard tag (Whole), none at all, one cut short
// (a prefix of the signature, as a full disk leaves it while tinct writes it), or anything
// else, which is not tinct's to replace.
enum class Tag : std::uint8_t { Whole, Missing, CutShort, Foreign };

Tag tag_of(int dir) {
  Descriptor tag(
      ::openat(dir, kTagName.data(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (tag.get() < 0) return errno == ENOENT ? Tag::Missing : Tag::Foreign;
  struct stat info {};
  if (::fstat(tag.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Tag::Foreign;
  std::string start(kTagSignature.size(), '\0');
  std::size_t got = 0;
  while (got < start.size()) {
    const ssize_t n = scrivel::retry_interrupted(
        [&] { return ::read(tag.get(), start.data() + got, start.size() - got); });
    if (n < 0) return Tag::Foreign;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (!kTagSignature.starts_with(std::string_view(start).substr(0, got))) return Tag::Foreign;
  return got == kTagSignature.size() ? Tag::Whole : Tag::CutShort;
}

// Writes the tag whole through a temporary and a rename, so that a write that fails part way
// (a full disk, a file size limit) leaves no tag rather than a tag cut short.
bool write_tag(int dir) {
  const std::string temporary = temporary_name(kTagTemporary);
  Descriptor tag(
      ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (tag.get() < 0) return false;
  const scrivel::ScopedSignalAction quiet(SIGXFSZ, SIG_IGN);
  bool written = write_all(tag.get(), kTag);
  written = ::close(tag.release()) == 0 && written &&
            ::renameat(dir, temporary.c_str(), dir, kTagName.data()) == 0;
  if (!written) ::unlinkat(dir, temporary.c_str(), 0);
  return written;
}

// True when every name in `dir` passes `ours`: with none at all, such a directory has nothing
// tinct could remove.
bool holds_only(int dir, bool (*ours)(std::string_view name)) {
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return false;
  DIR* stream = ::fdopendir(listed);
  if (stream == nullptr) {
    ::close(listed);
    return false;
  }
  bool only = true;
  while (const dirent* item = ::readdir(stream)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != ".." && !ours(name)) {
      only = false;
      break;
    }
  }
  ::closedir(stream);
  return only;
}

bool is_nothing(std::string_view) {
  return false;
}

bool is_tinct_name(std::string_view name) {
  return name == kTagName || is_entry_name(name) || is_temporary_name(name);
}

bool older_than(const struct stat& info, std::time_t age) {
  return info.st_mtim.tv_sec + age < std::time(nullptr);
}

}  // namespace

CacheSettings cache_settings_from_environment() {
  CacheSettings settings;
  if (environment("TINCT_CACHE") == "off") return settings;
  if (const auto text = environment("TINCT_CACHE_MAX"); !text.empty()) {
    if (const auto size = parse_cache_size(text)) {
      settings.max_bytes = *size;
    } else {
      settings.warning = fmt::format("tinct: TINCT_CACHE_MAX: invalid size '{}', using {}M\n",
                                     visible(text), kCacheDefaultMax >> 20);
    }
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
  } else if (suffix == "M" || suffix == "m") {
    shift = 20;
  } else if (suffix == "G" || suffix == "g") {
    shift = 30;
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  if (value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

std::string language_choice(std::string_view path, const std::optional<std::string>& language) {
  if (language) return fmt::format("language {}", *language);
  const auto slash = path.rfind('/');
  return fmt::format("file {}", slash == std::string_view::npos ? path : path.substr(slash + 1));
}

CacheKey cache_key(std::string_view text, const KeyParts& parts) {
  const std::string about =
      fmt::format("tinct cache entry {}\nlimit {}\n{}\ntheme {}\ndepth {}\n{}", kEntryVersion,
                  kHighlightLimit, parts.language, parts.theme,
                  parts.depth == ColorDepth::TrueColor ? "24-bit" : "256", parts.syntax_stamp);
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

std::optional<Cache> Cache::open(const CacheSettings& settings) {
  if (settings.directory.empty()) return std::nullopt;
  int fd = open_directory(settings.directory);
  bool created = false;
  if (fd < 0 && errno == ENOENT) {
    if (!settings.parent.empty()) make_directory(settings.parent);
    created = make_directory(settings.directory);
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
  // A directory that tinct did not make may hold anything: it is used only once tinct's tag
  // marks it. The default place is named for tinct by the XDG convention, and an earlier tinct
  // made it without one, so that one is marked now; so is an empty one, which holds nothing
  // to lose, as a directory made for TINCT_CACHE_DIR beforehand is, and one whose tag was cut
  // short while tinct wrote it, if it holds nothing but tinct's own files.
  const Tag tag = tag_of(dir.get());
  if (tag == Tag::Foreign) return std::nullopt;
  if (tag != Tag::Whole) {
    const bool ours = created || !settings.parent.empty() ||
                      holds_only(dir.get(), tag == Tag::CutShort ? is_tinct_name : is_nothing);
    if (!ours || !write_tag(dir.get())) return std::nullopt;
  }
  return Cache(dir.release(), settings.max_bytes);
}

Cache::Cache(Cache&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), max_bytes_(other.max_bytes_) {}

Cache::~Cache() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<CachedFile> Cache::load(const CacheKey& key, std::size_t lines) const {
  CachedFile file;
  if (!load(key, lines, gather_into(file))) return std::nullopt;
  return file;
}

bool Cache::load(const CacheKey& key, std::size_t lines, const EntryPieces& pieces) const {
  // O_NONBLOCK: a FIFO in place of an entry must not stall the open.
  Descriptor entry(
      ::openat(fd_, entry_name(key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (entry.get() < 0) return false;
  struct stat info {};
  if (::fstat(entry.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      static_cast<std::uint64_t>(info.st_size) > max_bytes_ || info.st_size == 0) {
    return false;
  }
  // Read into memory of this run's own, as a source file is: an entry that another process cuts
  // short in place meanwhile is then a short read, a miss, where a mapping of the file would
  // raise SIGBUS at the first page past its new end. Anonymous pages, so that those read can be
  // given back as the runs are handed over.
  const auto size = static_cast<std::size_t>(info.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return false;
  const struct Unmap {
    void* at;
    std::size_t size;
    ~Unmap() { ::munmap(at, size); }
  } unmap{mapped, size};
  if (!read_exactly(entry.get(), static_cast<char*>(mapped), size)) return false;
  auto* const base = static_cast<char*>(mapped);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t released = 0;
  EntryPieces given = pieces;
  given.release = [&](std::size_t read) {
    const std::size_t to = (kEntryHeaderSize + read) / page * page;
    if (released < to) ::madvise(base + released, to - released, MADV_DONTNEED);
    released = std::max(released, to);
    if (pieces.release) pieces.release(read);
  };
  const bool sound = decode_entry(std::string_view(base, size), key, lines, given);
  // The modification time marks the last use, for eviction; the access time is often not kept.
  if (sound) ::futimens(entry.get(), nullptr);
  return sound;
}

void Cache::store(const CacheKey& key, const FileRuns& runs, const Styles& styles) const {
  auto writer = start_entry(key, styles);
  if (!writer) return;
  writer->add(runs);
  writer->commit(runs.lines());
}

std::optional<EntryWriter> Cache::start_entry(const CacheKey& key, const Styles& styles) const {
  const Cache& cache = *this;
  const std::string temporary = temporary_name(hex_digits(key));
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
