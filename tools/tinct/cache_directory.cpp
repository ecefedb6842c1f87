// SPDX-License-Identifier: MIT
// Finding, making and checking the cache directory, with its tag written whole through a
// temporary and a rename.
#include "cache_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "scrivel/base/signal_action.hpp"
#include "scrivel/base/system_io.hpp"

namespace tinct {
namespace {

using scrivel::Descriptor;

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

std::string hex_digits(const CacheKey& key) {
  std::string digits;
  for (const unsigned char byte : key.bytes) digits += fmt::format("{:02x}", byte);
  return digits;
}

bool is_hex(std::string_view digits) {
  return !digits.empty() && digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool is_decimal(std::string_view digits) {
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// A name for a new temporary of `of` (an entry's hex digits, or kTagTemporary), unique to this
// process and moment.
std::string temporary_of(std::string_view of) {
  return fmt::format("{}{}.{}.{}{}", kTemporaryPrefix, of, ::getpid(),
                     std::chrono::steady_clock::now().time_since_epoch().count(), kTemporarySuffix);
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
  const std::string temporary = temporary_of(kTagTemporary);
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

}  // namespace

scrivel::Descriptor open_cache_directory(const CacheSettings& settings) {
  if (settings.directory.empty()) return {};
  int fd = open_directory(settings.directory);
  bool created = false;
  if (fd < 0 && errno == ENOENT) {
    if (!settings.parent.empty()) make_directory(settings.parent);
    created = make_directory(settings.directory);
    fd = open_directory(settings.directory);
  }
  if (fd < 0) return {};
  scrivel::Descriptor dir(fd);
  // Anyone else who could write here could plant entries, or swap them for links.
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return {};
  }
  // A directory that tinct did not make may hold anything: it is used only once tinct's tag
  // marks it. The default place is named for tinct by the XDG convention, so a directory there
  // without a tag is tinct's and is marked now; so is an empty one, which holds nothing to lose,
  // as a directory made for TINCT_CACHE_DIR beforehand is, and one whose tag was cut short
  // while tinct wrote it, if it holds nothing but tinct's own files.
  const Tag tag = tag_of(dir.get());
  if (tag == Tag::Foreign) return {};
  if (tag != Tag::Whole) {
    const bool ours = created || !settings.parent.empty() ||
                      holds_only(dir.get(), tag == Tag::CutShort ? is_tinct_name : is_nothing);
    if (!ours || !write_tag(dir.get())) return {};
  }
  return dir;
}

std::string entry_name(const CacheKey& key) {
  return std::string(kEntryPrefix) + hex_digits(key);
}

std::string temporary_name(const CacheKey& key) {
  return temporary_of(hex_digits(key));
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

}  // namespace tinct
