// SPDX-License-Identifier: MIT
// Stamps of the syntax data from the file system alone, so that a cache key can be computed
// before, or without, the library and its data are loaded.
#include "syntax_data.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "engine_loader.hpp"

namespace tinct {
namespace {

// Where under a data directory the library and Qt's MIME detection read from.
constexpr std::string_view kDataPlaces[] = {
    "org.kde.syntax-highlighting/syntax", "org.kde.syntax-highlighting/themes",
    "katepart5/syntax",  // read too, for older Kate installations
    "mime/packages",     // what Qt reads for MIME types where no mime.cache is built
};
constexpr std::string_view kMimeDatabase = "mime/mime.cache";

// The library files whose build carries the bundled definitions and themes, and the engine
// that reads them; a package upgrade replaces them.
constexpr std::string_view kLibraryFiles[] = {TINCT_SYNTAX_LIBRARY, TINCT_QT_CORE_LIBRARY};

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view(value);
}

// One line for the file at `path` as it is now (through links, as the library reads it).
std::string file_stamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fmt::format("{}\tabsent\n", path);
  return fmt::format("{}\t{:o}\t{}\t{}\t{}.{}\t{}.{}\n", path, info.st_mode, info.st_size,
                     info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec,
                     info.st_ctim.tv_nsec);
}

// Every entry of the directory `path`, sorted by name; nothing when it is absent.
std::string directory_stamp(const std::string& path) {
  DIR* listing = ::opendir(path.c_str());
  if (listing == nullptr) return {};
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  std::string stamp = file_stamp(path);
  for (const auto& name : names) stamp += file_stamp(path + '/' + name);
  return stamp;
}

}  // namespace

std::vector<std::string> data_directories() {
  std::vector<std::string> directories;
  if (const auto home = environment("XDG_DATA_HOME"); !home.empty()) {
    directories.emplace_back(home);
  } else {
    directories.push_back(std::string(environment("HOME")) + "/.local/share");
  }
  const std::string_view dirs = environment("XDG_DATA_DIRS");
  if (dirs.empty()) {
    directories.emplace_back("/usr/local/share");
    directories.emplace_back("/usr/share");
  }
  for (std::size_t start = 0; start < dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (end > start) directories.emplace_back(dirs.substr(start, end - start));
    start = end + 1;
  }
  return directories;
}

std::string syntax_data_stamp() {
  std::string stamp = fmt::format("library {}\n", TINCT_SYNTAX_VERSION);
  for (const auto library : kLibraryFiles) stamp += file_stamp(std::string(library));
  // The engine that highlights: a rebuilt or upgraded one may colour differently.
  stamp += file_stamp(engine_path());
  for (const auto& directory : data_directories()) {
    for (const auto place : kDataPlaces)
      stamp += directory_stamp(fmt::format("{}/{}", directory, place));
    stamp += file_stamp(fmt::format("{}/{}", directory, kMimeDatabase));
  }
  return stamp;
}

}  // namespace tinct
