// SPDX-License-Identifier: MIT
// The loader's tests' fixture: a terminal of known width on standard output while the loader
// runs, and a fake tinct first on PATH.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config.hpp"
#include "fakes.hpp"
#include "loader.hpp"
#include "scrivel/pager.hpp"

namespace tinct_scrivel::testing {

using Lines = std::vector<std::string>;

inline Lines stored(const scrivel::Lines& lines) {
  return Lines(lines.begin(), lines.end());
}

constexpr std::uint16_t kColumns = 97;

// Gives the loader a terminal of kColumns columns on standard output while it runs, and a
// fake tinct first on PATH. Every test is cut off by SIGALRM rather than left hanging.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::alarm(60);
    fakes.install("tinct");
    saved_path_ = std::getenv("PATH");
    ::setenv("PATH", fakes.path_with_bin().c_str(), 1);
    ::setenv("FAKE_DIR", fakes.dir().c_str(), 1);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = kColumns;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }

  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    ::close(master_);
    ::close(slave_);
    ::alarm(0);
  }

  void load(scrivel::PagerHandle& handle, const Loader& loader) {
    const int saved_stdout = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(slave_, STDOUT_FILENO);
    loader(handle);
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);
  }

  // One load of `output` with a fresh handle and the default settings.
  scrivel::PagerHandle load_output(const std::string& output) {
    fakes.set_output("tinct", output);
    scrivel::PagerHandle handle;
    load(handle, Loader{config, file});
    return handle;
  }

  FakePrograms fakes;
  SharedConfig config = make_shared_config();
  std::string file = "notes.txt";

 private:
  std::string saved_path_;
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace tinct_scrivel::testing
