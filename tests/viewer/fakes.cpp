// SPDX-License-Identifier: MIT
// The scratch directory of fake programs, and reading back what they recorded.
#include "fakes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tinct_scrivel::testing {
namespace {

// Setters write small files named after a program into a scratch directory, and the fake program,
// which finds that directory through FAKE_DIR, reads them as it runs and leaves its own records
// beside them. The readers parse those records. A setter must therefore come before the run it
// steers, and a reader after the run has written its record. A file that does not exist reads as
// empty, so most readers then give an empty or default result.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

FakePrograms::FakePrograms() {
  std::string pattern = (fs::temp_directory_path() / "tinct-scrivel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern has to be a writable string, and it holds
  // the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  fs::create_directory(bin());
}

FakePrograms::~FakePrograms() {
  // With an error code remove_all reports a failure there instead of throwing, which a destructor
  // must not do.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void FakePrograms::install(const std::string& name) const {
  install_at(bin() / name);
}

void FakePrograms::install_at(const fs::path& path) const {
  fs::create_directories(path.parent_path());
  // The link's own name reaches the fake as the last part of argv[0] and picks its files, so one
  // binary can play several programs. Installing the same path twice throws, as the link already
  // exists.
  fs::create_symlink(FAKE_PROGRAM, path);
}

void FakePrograms::write(const std::string& file, const std::string& bytes) const {
  std::ofstream(dir_ / file, std::ios::binary | std::ios::trunc) << bytes;
}

void FakePrograms::set_output(const std::string& name, const std::string& bytes) const {
  write(name + ".out", bytes);
}

void FakePrograms::set_error(const std::string& name, const std::string& bytes) const {
  write(name + ".err", bytes);
}

void FakePrograms::set_map(const std::string& name, const std::string& bytes) const {
  write(name + ".map", bytes);
}

void FakePrograms::set_status(const std::string& name, int status) const {
  write(name + ".status", std::to_string(status));
}

void FakePrograms::set_pause(const std::string& name, int milliseconds) const {
  write(name + ".sleep", std::to_string(milliseconds));
}

void FakePrograms::set_ignored(const std::string& name, const std::vector<int>& signals) const {
  std::string text;
  for (const int signal : signals) text += std::to_string(signal) + "\n";
  write(name + ".ignore", text);
}

void FakePrograms::set_lingering_child(const std::string& name, int milliseconds) const {
  write(name + ".linger", std::to_string(milliseconds));
}

pid_t FakePrograms::lingering_child(const std::string& name) const {
  std::ifstream in(dir_ / (name + ".lingerpid"));
  // Stays -1 when the file is missing or empty, because the extraction then fails before it stores
  // anything.
  pid_t pid = -1;
  in >> pid;
  return pid;
}

void FakePrograms::set_blocking_open(const std::string& name, const fs::path& path) const {
  write(name + ".open", path.string());
}

std::pair<std::uint64_t, std::uint64_t> FakePrograms::start_signals(const std::string& name) const {
  // All bits set until a record is read, so a missing record cannot pass for a run with no signals
  // blocked or ignored.
  std::pair<std::uint64_t, std::uint64_t> masks{~0ull, ~0ull};
  std::istringstream lines(read_file(dir_ / (name + ".signals")));
  for (std::string line; std::getline(lines, line);) {
    // The mask is hexadecimal, and stoull skips the blank after the colon: a value ending in 2 has
    // bit 1 set, which is signal 2.
    const std::uint64_t mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    (line.starts_with("SigBlk:") ? masks.first : masks.second) = mask;
  }
  return masks;
}

std::vector<pid_t> FakePrograms::pids(const std::string& name) const {
  std::vector<pid_t> pids;
  std::istringstream lines(read_file(dir_ / (name + ".pid")));
  for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
  return pids;
}

std::vector<std::vector<std::string>> FakePrograms::runs(const std::string& name) const {
  const std::string log = read_file(dir_ / (name + ".log"));
  // Starts with one open run. Each NUL ends an argument, and a line feed right after it ends the
  // run: "a\0b\0\n" gives {"a", "b"} and opens a new, empty run.
  std::vector<std::vector<std::string>> runs(1);
  std::string argument;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] != '\0') {
      argument += log[i];
      continue;
    }
    runs.back().push_back(std::exchange(argument, {}));
    if (i + 1 < log.size() && log[i + 1] == '\n') {
      runs.emplace_back();
      ++i;
    }
  }
  // Drops the run still open at the end: the empty one after the last line feed, or the first one
  // when the log is empty, so no runs give an empty list.
  runs.pop_back();
  return runs;
}

std::vector<std::pair<int, std::string>> FakePrograms::descriptors(const std::string& name) const {
  std::istringstream in(read_file(dir_ / (name + ".fds")));
  std::vector<std::pair<int, std::string>> found;
  int fd = 0;
  std::string kind;
  while (in >> fd >> kind) found.emplace_back(fd, kind);
  return found;
}

std::pair<std::string, std::string> FakePrograms::handed(const std::string& name) const {
  std::istringstream in(read_file(dir_ / (name + ".env")));
  std::string variable, map = "unset", input = "unset";
  for (std::string value; in >> variable >> value;) {
    (variable == "TINCT_ROW_MAP_FD" ? map : input) = value;
  }
  return {map, input};
}

std::string FakePrograms::input_read(const std::string& name) const {
  return read_file(dir_ / (name + ".input"));
}

std::string FakePrograms::terminal_mode(const std::string& name) const {
  return read_file(dir_ / (name + ".tty"));
}

std::string FakePrograms::path_with_bin() const {
  const char* path = std::getenv("PATH");
  // bin/ comes first so that a fake is found before a real program of the same name.
  return bin().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

std::set<int> inheritable_descriptors() {
  std::set<int> found;
  const int limit = static_cast<int>(::sysconf(_SC_OPEN_MAX));
  for (int fd = 3; fd < limit && fd < 4096; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    // F_GETFD fails on a number that is not open, so a negative result is skipped.
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) found.insert(fd);
  }
  return found;
}

}  // namespace tinct_scrivel::testing
