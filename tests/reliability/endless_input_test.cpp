// SPDX-License-Identifier: MIT
// Inputs without a useful end: devices that never end, a huge sparse file, a file that grows
// while it is read, a terminal, more than memory allows, a file that is not there. tinct alone
// and the viewer in a pseudo-terminal must each end at once with the file's frame and its mark.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"

namespace {

namespace fs = std::filesystem;
using namespace scrivel::testing;

// The address-space limit the programs run under: a few times what tinct needs to start, far
// less than any of these inputs would take if read whole. The sanitizers reserve terabytes of
// address space, so their build runs without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimited = false;
#else
constexpr bool kLimited = true;
#endif
constexpr const char* kLimitKiB = "200000";

// Files and helpers made for one case, undone with it.
struct Inputs {
  fs::path dir;
  std::vector<int> descriptors;
  std::vector<pid_t> helpers;
};

struct Case {
  const char* name;
  std::function<std::string(Inputs&)> make;  // gives FILE
  int status = 0;                            // tinct's exit status
  std::string mark{};                        // after the name in the name row
  std::string viewer_mark = mark;            // in the viewer, where that differs
  std::string err{};                         // tinct's standard error; "NAME" stands for FILE
  std::string body{};                        // the lines tinct prints after the name row
  bool needs_limit = false;                  // means nothing without the address-space limit
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(100000 + i) + "\n";
  return text;
}

// More than the 64 KiB that decide binary, so the rest of the file is read too.
const std::string kHead = numbered_lines(6000);

std::string sparse_file(const fs::path& path, std::string_view head, std::uintmax_t size) {
  std::ofstream(path, std::ios::binary)
      .write(head.data(), static_cast<std::streamsize>(head.size()));
  fs::resize_file(path, size);
  return path.string();
}

// A file that grows while it is read: a helper appends to it after every read it is told of. The
// size at opening is the head alone, so exactly the head is printed.
std::string growing_file(Inputs& inputs) {
  const fs::path path = inputs.dir / "growing.txt";
  std::ofstream(path, std::ios::binary)
      .write(kHead.data(), static_cast<std::streamsize>(kHead.size()));
  int ready[2];
  if (::pipe(ready) != 0) return {};
  const pid_t helper = ::fork();
  if (helper == 0) {
    ::alarm(60);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, path.c_str(), IN_ACCESS);
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND);
    (void)!::write(ready[1], "", 1);
    const std::string more = numbered_lines(2000);
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) (void)!::write(file, more.data(), more.size());
    ::_exit(0);
  }
  char byte = 0;
  ::close(ready[1]);
  (void)!::read(ready[0], &byte, 1);
  ::close(ready[0]);
  inputs.helpers.push_back(helper);
  return path.string();
}

// The slave side of a new pty, held open while the case runs.
std::string terminal(Inputs& inputs) {
  int master = -1, slave = -1;
  char name[256];
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return {};
  inputs.descriptors.insert(inputs.descriptors.end(), {master, slave});
  return name;
}

const std::vector<Case> kCases = {
    {.name = "DevZero", .make = [](Inputs&) { return "/dev/zero"; }, .mark = "<BINARY>"},
    {.name = "DevUrandom", .make = [](Inputs&) { return "/dev/urandom"; }, .mark = "<BINARY>"},
    {.name = "SparseFileOf4GiB",
     .make = [](Inputs& in) { return sparse_file(in.dir / "sparse.bin", "", 4ull << 30); },
     .mark = "<BINARY>"},
    {.name = "GrowingWhileRead", .make = growing_file, .body = kHead},
    {.name = "Terminal",
     .make = terminal,
     .status = 1,
     .mark = "<is a terminal>",
     .err = "tinct: NAME: is a terminal\n"},
    // Without a controlling terminal, as tinct alone runs here, there is no /dev/tty to open; the
    // viewer's tinct has the viewer's pty.
    {.name = "DevTty",
     .make = [](Inputs&) { return "/dev/tty"; },
     .status = 1,
     .mark = "<No such device or address>",
     .viewer_mark = "<is a terminal>",
     .err = "tinct: NAME: No such device or address\n"},
    {.name = "MoreThanMemory",
     .make = [](Inputs& in) { return sparse_file(in.dir / "huge.txt", kHead, 1ull << 30); },
     .status = 1,
     .mark = "<out of memory>",
     .err = "tinct: NAME: out of memory\n",
     .needs_limit = true},
    {.name = "Missing",
     .make = [](Inputs& in) { return (in.dir / "missing.txt").string(); },
     .status = 1,
     .mark = "<No such file or directory>",
     .err = "tinct: NAME: No such file or directory\n"},
};

// `argv` under the address-space limit, through sh.
std::vector<std::string> limited(std::vector<std::string> argv) {
  if (!kLimited) return argv;
  argv.insert(argv.begin(),
              {"sh", "-c", std::string("ulimit -v ") + kLimitKiB + " && exec \"$@\"", "sh"});
  return argv;
}

std::string with_tinct_on_path() {
  const char* path = std::getenv("PATH");
  return "PATH=" + fs::path(TINCT).parent_path().string() + ":" + (path ? path : "/usr/bin:/bin");
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class EndlessInput : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (GetParam().needs_limit && !kLimited) GTEST_SKIP() << "no address-space limit here";
    std::string pattern = (fs::temp_directory_path() / "scrivel-endless-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    inputs_.dir = pattern;
    file_ = GetParam().make(inputs_);
    ASSERT_FALSE(file_.empty());
  }
  void TearDown() override {
    for (const pid_t helper : inputs_.helpers) {
      ::kill(helper, SIGKILL);
      ::waitpid(helper, nullptr, 0);
    }
    for (const int fd : inputs_.descriptors) ::close(fd);
    std::error_code ignored;
    if (!inputs_.dir.empty()) fs::remove_all(inputs_.dir, ignored);
  }

  Inputs inputs_;
  std::string file_;
};

TEST_P(EndlessInput, TinctAloneEndsWithTheMark) {
  const Case& c = GetParam();
  const std::string mark = c.mark.empty() ? "" : " " + c.mark;
  const auto run = run_captured(
      limited({TINCT, "--color=never", "--decorations=always", "--style=header", file_}),
      {"COLUMNS", "TINCT_THEME"}, {}, true, 20s);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, exited_with(c.status)) << run.err;
  EXPECT_EQ(run.err, replaced(c.err, "NAME", file_));
  EXPECT_EQ(run.out, "File: " + file_ + mark + "\n" + c.body);
}

TEST_P(EndlessInput, ViewerShowsTheMarkAndQuits) {
  const Case& c = GetParam();
  const std::string mark = c.viewer_mark.empty() ? "" : " " + c.viewer_mark;
  PtyOptions options;
  options.rows = 12;
  options.columns = 100;
  options.env = {with_tinct_on_path(), "TINCT_THEME", "TINCT_CACHE=off"};
  PtyProcess viewer(limited({TINCT_SCRIVEL, file_}), options);
  VtermScreen screen(options.rows, options.columns);
  const std::string name_row = "     │ File: " + file_ + mark;
  std::size_t fed = 0;
  const bool shown = viewer.read_until(
      [&](std::string_view out) {
        screen.feed(out.substr(fed));
        fed = out.size();
        return screen.row(1) == name_row;
      },
      20s);
  EXPECT_TRUE(shown) << screen.text();
  if (!c.body.empty()) {
    EXPECT_EQ(screen.row(3), "   1 │ line 100001") << screen.text();
  }
  viewer.send("q");
  EXPECT_EQ(viewer.wait_exit(10s), exited_with(0));
}

INSTANTIATE_TEST_SUITE_P(Inputs, EndlessInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
