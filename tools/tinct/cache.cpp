// SPDX-License-Identifier: MIT
// The cache directory: where it is, the checks before it is used, entries written whole through
// a temporary file and a rename, and eviction of the least recently used entries.
#include "cache.hpp"

#include <ksyntaxhighlighting_version.h>
#include <KSyntaxHighlighting/Format>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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

bool read_exactly(int fd, std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = scrivel::retry_interrupted(
        [&] { return ::read(fd, bytes.data() + done, bytes.size() - done); });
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

std::optional<FileRuns> Cache::load(const CacheKey& key, std::span<const FormatName> formats,
                                    std::size_t lines) const {
  // O_NONBLOCK: a FIFO in place of an entry must not stall the open.
  Descriptor entry(
      ::openat(fd_, entry_name(key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (entry.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(entry.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      static_cast<std::uint64_t>(info.st_size) > max_bytes_) {
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  if (!read_exactly(entry.get(), bytes)) return std::nullopt;
  auto runs = decode_entry(bytes, key, formats, lines);
  // The modification time marks the last use, for eviction; the access time is often not kept.
  if (runs) ::futimens(entry.get(), nullptr);
  return runs;
}

void Cache::store(const CacheKey& key, const FileRuns& runs,
                  std::span<const FormatName> formats) const {
  const std::string entry = encode_entry(key, runs, formats);
  if (entry.size() > max_bytes_) return;
  const std::string name = entry_name(key);
  const std::string temporary =
      fmt::format("{}{}.{}.{}", kTemporaryPrefix, name, ::getpid(),
                  std::chrono::steady_clock::now().time_since_epoch().count());
  {
    // A file size limit (ulimit -f) would end the process with SIGXFSZ on the write that
    // crosses it; ignored meanwhile, that write fails with EFBIG instead.
    const scrivel::ScopedSignalAction quiet(SIGXFSZ, SIG_IGN);
    Descriptor file(::openat(fd_, temporary.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) return;
    const bool written = write_all(file.get(), entry);
    const bool closed = ::close(file.release()) == 0;
    // The rename replaces an older or unsound entry of the same key in one step; a reader sees
    // the old file or the new one, never part of either.
    if (!written || !closed || ::renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) {
      ::unlinkat(fd_, temporary.c_str(), 0);
      return;
    }
  }
  evict();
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
