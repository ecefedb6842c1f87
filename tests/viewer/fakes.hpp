// SPDX-License-Identifier: MIT
// Test support for the viewer: a scratch directory of fake programs and what they recorded.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tinct_scrivel::testing {

namespace fs = std::filesystem;

// A fresh directory holding bin/ (put it first on PATH) and the files that steer and record
// the fake programs installed there (see fake_program.cpp).
class FakePrograms {
 public:
  FakePrograms();
  ~FakePrograms();
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

  // Makes `name` in bin/ (or at `path`) run the fake program.
  void install(const std::string& name) const;
  void install_at(const fs::path& path) const;

  void set_output(const std::string& name, const std::string& bytes) const;
  void set_error(const std::string& name, const std::string& bytes) const;
  void set_status(const std::string& name, int status) const;
  // What the program writes to the descriptor TINCT_ROW_MAP_FD names, as tinct its row map.
  void set_map(const std::string& name, const std::string& bytes) const;
  // Makes the program pause after recording its run, before it writes anything.
  void set_pause(const std::string& name, int milliseconds) const;

  // Makes the program leave a child behind that keeps its standard output and error open for
  // that long after the program itself has ended.
  void set_lingering_child(const std::string& name, int milliseconds) const;
  // That child's process id, or -1.
  pid_t lingering_child(const std::string& name) const;

  // Makes the program ignore these signals from its start.
  void set_ignored(const std::string& name, const std::vector<int>& signals) const;
  // Makes the program open `path` for reading before it writes anything: on a FIFO that no one
  // writes to, it blocks there.
  void set_blocking_open(const std::string& name, const fs::path& path) const;
  // The signals the last run started with blocked and ignored, as masks (bit n-1: signal n).
  std::pair<std::uint64_t, std::uint64_t> start_signals(const std::string& name) const;
  // The process ids of every run so far.
  std::vector<pid_t> pids(const std::string& name) const;

  // The argument vectors of every run so far, argument zero included.
  std::vector<std::vector<std::string>> runs(const std::string& name) const;
  // Descriptors 0 to 2 of the last run as (number, kind), then any further open ones as
  // (number, "extra").
  std::vector<std::pair<int, std::string>> descriptors(const std::string& name) const;

  // The values of TINCT_ROW_MAP_FD and TINCT_INPUT_FD in the last run's environment, "unset"
  // for one it did not have.
  std::pair<std::string, std::string> handed(const std::string& name) const;
  // What the descriptor TINCT_INPUT_FD named held in the last run that had one.
  std::string input_read(const std::string& name) const;

  // "cooked" or "raw" for the terminal on standard input of the last run; empty for none.
  std::string terminal_mode(const std::string& name) const;

  const fs::path& dir() const { return dir_; }
  fs::path bin() const { return dir_ / "bin"; }
  // PATH with bin/ in front of this process's own.
  std::string path_with_bin() const;

 private:
  void write(const std::string& file, const std::string& bytes) const;
  fs::path dir_;
};

// The descriptors of this process that a child would inherit (those without close-on-exec).
std::set<int> inheritable_descriptors();

}  // namespace tinct_scrivel::testing
