// SPDX-License-Identifier: MIT
// A big file read in blocks on several threads gives the text, the verdict and the line count of
// one serial pass, whatever straddles the blocks' borders, and as a snapshot when the file's
// size changes while it is read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "chunked_read.hpp"
#include "fork_join.hpp"
#include "read_text.hpp"
#include "scrivel/base/utf8_check.hpp"
#include "text.hpp"
#include "tinct_run.hpp"
#include "visible.hpp"

namespace tinct::testing {
namespace {

using scrivel::testing::exited_with;

// `piece` repeated to at least `size` bytes, then `tail`. A piece whose length is prime to the
// block sizes below puts each of its bytes on a border somewhere.
std::string repeated(std::string_view piece, std::size_t size, std::string_view tail = {}) {
  std::string out;
  while (out.size() < size) out += piece;
  return out += tail;
}

struct Case {
  std::string name;
  std::string bytes;
};

constexpr std::size_t kSize = kBinaryProbe + 3000;

const std::vector<Case> kCases = {
    {"ascii lines", repeated("a line of text\n", kSize)},
    {"multi-byte characters", repeated("\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80x\n", kSize)},
    {"invalid sequences",
     repeated(
         "ab\xE6\x97\n\xF0\x9F\x98\x80\x80\x80\x80\x80\xC0\xAF\xED\xA0\x80\xFF \xF4\x90\x80\x80",
         kSize)},
    {"one stray trail byte among valid ones",
     repeated("\xE6\x97\xA5", kSize) + "\x80" + repeated("\xE6\x97\xA5", 600)},
    {"a four-byte character across the head's end",
     repeated("x", kBinaryProbe - 2) + "\xF0\x9F\x98\x80" + repeated("y\n", 2000)},
    {"a cut sequence at the head's end",
     repeated("x", kBinaryProbe - 2) + "\xF0\x9F" + repeated("y\n", 2000)},
    {"a byte order mark", "\xEF\xBB\xBF" + repeated("\xC3\xA9t\xC3\xA9\n", kSize)},
    {"CRLF line ends", repeated("crlf \xE2\x82\xAC\r\n", kSize)},
    {"no final line feed", repeated("last \xF0\x9F\x98\x80\n", kSize, "no feed \xF0\x9F\x98\x80")},
    {"a cut sequence at the end", repeated("\xE6\x97\xA5\n", kSize, "\xE6\x97")},
    {"trail bytes only at the end", repeated("\xE6\x97\xA5\n", kSize, "\x80\x80\x80")},
    {"UTF-16 with its byte order mark", "\xFF\xFE" + repeated("\xE5\x65\x2C\x67\x0A\x00", kSize)},
    {"binary", repeated("text\n", kBinaryProbe - 100) + std::string(1, '\0') + "more\n"},
};

void expect_same(const Text& parallel, const Text& serial) {
  EXPECT_EQ(parallel.binary, serial.binary);
  EXPECT_EQ(parallel.lines, serial.lines);
  EXPECT_TRUE(parallel.utf8 == serial.utf8)
      << "sizes " << parallel.utf8.size() << " and " << serial.utf8.size();
}

// The check and the count of a whole, as read_checked must find them.
Checked checked_serially(std::string_view bytes) {
  return Checked{.valid_utf8 = scrivel::first_invalid_utf8(bytes) == std::string_view::npos,
                 .line_feeds = count_line_feeds(bytes)};
}

// read_checked over the file at `path`, whose first `head` bytes are read already.
scrivel::Result<Checked> read_checked_at(const std::string& path, std::string_view bytes,
                                         std::size_t head, std::size_t threads, std::size_t block) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  std::string read(bytes.substr(0, head));
  auto checked = read_checked(fd, read, bytes.size(), threads, block);
  ::close(fd);
  if (checked && read != bytes) throw std::runtime_error("read other bytes");
  return checked;
}

TEST(Reading, InBlocksOnSeveralThreadsGivesTheSerialText) {
  const Scratch scratch;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.write("input", c.bytes);
    const auto serial = read_text(path, ReadPlan{.jobs = 1});
    ASSERT_TRUE(serial.has_value());
    // The serial read is the decoding of the whole.
    const Text whole = decode_text(c.bytes);
    expect_same(*serial, whole);
    EXPECT_EQ(serial->lines, count_lines(serial->utf8));
    for (const std::size_t block : {8, 9, 10, 11, 13, 4099}) {
      for (const unsigned jobs : {2u, 3u, 5u}) {
        SCOPED_TRACE(::testing::Message() << "block " << block << ", jobs " << jobs);
        const auto parallel =
            read_text(path, ReadPlan{.jobs = jobs, .bytes_per_thread = 1, .block = block});
        ASSERT_TRUE(parallel.has_value());
        expect_same(*parallel, *serial);
        // The verdict itself, which the decoding above would hide when it says invalid wrongly.
        const auto checked = read_checked_at(path, c.bytes, kBinaryProbe, jobs, block);
        ASSERT_TRUE(checked.has_value());
        const Checked serially = checked_serially(c.bytes);
        EXPECT_EQ(checked->valid_utf8, serially.valid_utf8);
        EXPECT_EQ(checked->line_feeds, serially.line_feeds);
      }
    }
  }
}

TEST(Reading, AFileWhoseSizeChangedSinceItWasOpenedGivesWhatASerialReadGives) {
  const Scratch scratch;
  const std::string bytes = repeated("\xE6\x97\xA5 line\n", 4000);
  const std::string path = scratch.write("input", bytes);
  struct SizeCase {
    std::string name;
    std::size_t limit;     // the size it had when opened
    std::size_t expected;  // what a serial read gets
  };
  const std::vector<SizeCase> sizes = {
      {"grew: up to the size it had", bytes.size() - 1001, bytes.size() - 1001},
      {"shrank inside the last block", bytes.size() + 5, bytes.size()},
      {"shrank over several blocks", bytes.size() + 1000, bytes.size()},
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string read = bytes.substr(0, 100);
    const auto checked = read_checked(fd, read, size.limit, 3, 64);
    ::close(fd);
    ASSERT_TRUE(checked.has_value());
    const std::string_view expected = std::string_view(bytes).substr(0, size.expected);
    EXPECT_TRUE(read == expected) << "sizes " << read.size() << " and " << expected.size();
    const Checked serial = checked_serially(expected);
    EXPECT_EQ(checked->valid_utf8, serial.valid_utf8);
    EXPECT_EQ(checked->line_feeds, serial.line_feeds);
  }
}

TEST(Reading, AFailedReadIsTheError) {
  // A directory opens for reading, and every read of it fails with EISDIR.
  const Scratch scratch;
  const int fd = ::open(scratch.path("").c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string read;
  const auto checked = read_checked(fd, read, 1000, 3, 64);
  ::close(fd);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(reason(checked.error()), std::error_code(EISDIR, std::system_category()).message());
}

TEST(Reading, LineFeedsAreCountedAtEveryPlaceInAWord) {
  // Bytes one bit away from a line feed, and the ends of the byte range, around feeds at every
  // offset and length.
  const std::string others = std::string("\x0B\x08\x8A\x0E\x1A\xFF\x7F\x80", 8) + '\0';
  for (std::size_t length = 0; length < 40; ++length) {
    for (std::size_t feed = 0; feed < length; ++feed) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text += others[(i * 7 + length) % others.size()];
      text[feed] = '\n';
      if (length > 20) text[length - 1 - feed / 2] = '\n';
      SCOPED_TRACE(visible(text));
      EXPECT_EQ(count_line_feeds(text),
                static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
    }
  }
}

TEST(ForkJoin, RunsEveryTaskOnceAndPassesOnWhatOneThrows) {
  std::vector<std::atomic<int>> runs(7);
  fork_join(runs.size(), [&](std::size_t i) { ++runs[i]; });
  for (const auto& count : runs) EXPECT_EQ(count.load(), 1);

  std::atomic<int> ended = 0;
  EXPECT_THROW(fork_join(5,
                         [&](std::size_t i) {
                           ++ended;
                           if (i == 3) throw std::runtime_error("task 3");
                         }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 5);
}

TEST(Reading, TinctPrintsABigFileTheSameOnOneThreadAndOnSeveral) {
  const Scratch scratch;
  // Past the size from which the reading takes a second thread.
  const std::string path =
      scratch.write("big.txt", repeated("caf\xC3\xA9 \xF0\x9F\x98\x80 \xFF\xFE stray\r\n",
                                        2 * kReadBytesPerThread + 12345, "no final feed \xE6\x97"));
  const Args args = {"--style=full", "--color=never", "--terminal-width=60"};
  Args one = args, several = args;
  one.insert(one.end(), {"--jobs=1", path});
  several.insert(several.end(), {"--jobs=4", path});
  const auto serial = run_tinct(one);
  const auto parallel = run_tinct(several);
  EXPECT_EQ(serial.status, exited_with(0)) << serial.err;
  EXPECT_EQ(parallel.status, exited_with(0)) << parallel.err;
  EXPECT_TRUE(parallel.out == serial.out);
  EXPECT_EQ(parallel.err, serial.err);
}

// In colour without the cache the first file is read while the engine loads: what cannot be read
// is still reported in file order, and a run the engine stops prints nothing.
TEST(Reading, TheFirstFileReadAheadIsReportedInItsPlace) {
  const Scratch scratch;
  const std::string good = scratch.write("good.txt", "fine\n");
  const std::string missing = scratch.path("missing.txt");
  ::mkdir(scratch.path("dir").c_str(), 0755);
  const std::string dir = scratch.path("dir");
  struct OrderCase {
    std::string name;
    Args files;
    std::string err;
    std::string out;
  };
  const std::vector<OrderCase> cases = {
      {"a missing file first",
       {missing, good},
       "tinct: " + missing + ": No such file or directory\n",
       "File: " + missing + " <No such file or directory>\nFile: " + good + "\nfine\n"},
      {"a directory first",
       {dir, good},
       "tinct: " + dir + ": Is a directory\n",
       "File: " + dir + " <Is a directory>\nFile: " + good + "\nfine\n"},
      {"a readable file first",
       {good, missing},
       "tinct: " + missing + ": No such file or directory\n",
       "File: " + good + "\nfine\nFile: " + missing + " <No such file or directory>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args args = {"--force-colorization", "--style=header"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const auto run = run_tinct(args);
    EXPECT_EQ(run.status, exited_with(1));
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(without_sgr(run.out), c.out);
  }

  const auto stopped = run_tinct({"--force-colorization", "--theme=no such theme", good});
  EXPECT_EQ(stopped.status, exited_with(2));
  EXPECT_EQ(stopped.out, "");
  EXPECT_TRUE(stopped.err.starts_with("tinct: ")) << stopped.err;
  EXPECT_EQ(stopped.err.find("good.txt"), std::string::npos) << stopped.err;
}

}  // namespace
}  // namespace tinct::testing
