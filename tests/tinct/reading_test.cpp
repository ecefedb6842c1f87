// SPDX-License-Identifier: MIT
// A file read in blocks on several threads, and then again in pieces, gives the text, the verdict
// and the line count of one serial pass, whatever straddles the blocks' borders; as a snapshot
// when the file's size changes while it is read, and as an error when its pieces change after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_scan.hpp"
#include "fork_join.hpp"
#include "print_files.hpp"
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

// All of a text, read in pieces cut where line_start cuts it near every `step` bytes.
std::string read_all(const Text& text, std::size_t step) {
  std::string all;
  for (std::size_t at = text.begin(); at < text.end();) {
    const std::size_t to = text.line_start(at + step);
    const auto piece = text.read(at, to);
    if (!piece) throw std::runtime_error(reason(piece.error()));
    if (piece->begin != at || piece->end != to) throw std::runtime_error("another place");
    all += piece->utf8;
    at = to;
  }
  return all;
}

void expect_same(const Text& text, const Decoded& whole) {
  EXPECT_EQ(text.binary(), whole.binary);
  EXPECT_EQ(text.lines(), whole.lines);
  EXPECT_EQ(text.empty(), whole.utf8.empty());
  for (const std::size_t step : {std::size_t{1}, std::size_t{5000}, std::size_t{1} << 20}) {
    SCOPED_TRACE(step);
    const std::string read = read_all(text, step);
    EXPECT_TRUE(read == whole.utf8) << "sizes " << read.size() << " and " << whole.utf8.size();
  }
}

// What the first pass must find over `bytes`.
Checked checked_serially(std::string_view bytes) {
  return Checked{.valid_utf8 = scrivel::first_invalid_utf8(bytes) == std::string_view::npos,
                 .line_feeds = count_line_feeds(bytes)};
}

// scan_file over the file at `path`.
scrivel::Result<FileScan> scan_at(const std::string& path, std::size_t limit, std::size_t threads,
                                  std::size_t block) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  auto scan = scan_file(fd, 0, limit, Encoding::Utf8, threads, block);
  ::close(fd);
  return scan;
}

TEST(Reading, InBlocksOnSeveralThreadsGivesTheSerialText) {
  const Scratch scratch;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.write("input", c.bytes);
    const Decoded whole = decode_text(c.bytes);
    for (const std::size_t block : {kDigestBlock, 2 * kDigestBlock, kReadBlock}) {
      for (const unsigned jobs : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(::testing::Message() << "block " << block << ", jobs " << jobs);
        const auto read =
            read_text(path, ReadPlan{.jobs = jobs, .bytes_per_thread = 1, .block = block});
        ASSERT_TRUE(read.has_value());
        expect_same(*read, whole);
        // The verdict itself, which the pieces above would hide when it says invalid wrongly.
        if (c.bytes.starts_with("\xFF\xFE")) continue;
        const auto scan = scan_at(path, c.bytes.size(), jobs, block);
        ASSERT_TRUE(scan.has_value());
        const Checked serially = checked_serially(c.bytes);
        EXPECT_EQ(scan->valid_utf8, serially.valid_utf8);
        EXPECT_EQ(scan->feeds, serially.line_feeds);
        EXPECT_EQ(scan->size, c.bytes.size());
      }
    }
  }
}

TEST(Reading, AFileWhoseSizeChangedSinceItWasOpenedGivesWhatASerialReadGives) {
  const Scratch scratch;
  const std::string bytes = repeated("\xE6\x97\xA5 line\n", 40000);
  const std::string path = scratch.write("input", bytes);
  struct SizeCase {
    std::string name;
    std::size_t limit;     // the size it had when opened
    std::size_t expected;  // what a serial read gets
  };
  const std::vector<SizeCase> sizes = {
      {"grew: up to the size it had", bytes.size() - 1001, bytes.size() - 1001},
      {"shrank inside the last block", bytes.size() + 5, bytes.size()},
      {"shrank over several blocks", bytes.size() + 100000, bytes.size()},
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.name);
    const auto scan = scan_at(path, size.limit, 3, kDigestBlock);
    ASSERT_TRUE(scan.has_value());
    const std::string_view expected = std::string_view(bytes).substr(0, size.expected);
    EXPECT_EQ(scan->size, expected.size());
    EXPECT_EQ(scan->feeds, count_line_feeds(expected));
    EXPECT_EQ(scan->digests.size(), (expected.size() + kDigestBlock - 1) / kDigestBlock);
    EXPECT_TRUE(
        XXH128_isEqual(scan->digests.back(), scan_bytes(expected, Encoding::Utf8).digests.back()));
  }
}

// A file read again after its first pass: its pieces are what the first pass saw, or an error
// once they are not, for every piece after it too; a file that grows gives its first size.
TEST(Reading, APieceOfAFileThatChangedSinceItsFirstPassIsAnError) {
  const Scratch scratch;
  const std::string bytes = repeated("line of text \xC3\xA9\n", 10 * kDigestBlock);
  struct ChangeCase {
    std::string name;
    std::function<void(int fd)> change;
    bool changed;
  };
  const std::vector<ChangeCase> changes = {
      {"one byte rewritten in place",
       [](int fd) { ASSERT_EQ(::pwrite(fd, "L", 1, 5 * kDigestBlock + 7), 1); }, true},
      {"cut short", [](int fd) { ASSERT_EQ(::ftruncate(fd, 5 * kDigestBlock + 7), 0); }, true},
      {"grown",
       [size = bytes.size()](int fd) { ASSERT_EQ(::pwrite(fd, "more\n", 5, off_t(size)), 5); },
       false},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.write("input", bytes);
    const auto text = read_text(path);
    ASSERT_TRUE(text.has_value());
    const std::size_t lines = text->lines();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    c.change(fd);
    ::close(fd);
    const std::size_t before = text->line_start(3 * kDigestBlock);
    EXPECT_TRUE(text->read(text->begin(), before).has_value());
    const auto after = text->read(before, text->end());
    if (!c.changed) {
      ASSERT_TRUE(after.has_value());
      EXPECT_TRUE(std::string(text->read(text->begin(), before)->utf8) + std::string(after->utf8) ==
                  bytes);
      EXPECT_EQ(text->lines(), lines);
      continue;
    }
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(reason(after.error()), kChangedWhileRead);
    const auto again = text->read(text->begin(), before);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(reason(again.error()), kChangedWhileRead);
    ASSERT_TRUE(text->failure().has_value());
  }
}

// What tinct prints of a file whose text changes between its first pass and the printing: the
// frame with the reason when nothing of it is out yet, else what is out, without its end; never
// lines of the changed file.
TEST(Reading, AFileThatChangesAfterItsFirstPassStopsWithTheReason) {
  const Scratch scratch;
  std::string bytes;
  for (int i = 0; bytes.size() < 40 * kDigestBlock; ++i)
    bytes += "line " + std::to_string(i) + "\n";
  struct ChangeCase {
    std::string name;
    std::size_t at;  // of the byte changed
    bool anything_out;
  };
  for (const ChangeCase& c : {ChangeCase{"near the start", 100, false},
                              ChangeCase{"near the end", bytes.size() - 100, true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.write("input.txt", bytes);
    std::promise<scrivel::Result<Text>> read;
    read.set_value(read_text(path));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "X", 1, static_cast<off_t>(c.at)), 1);
    ::close(fd);

    Options options;
    options.files = {path};
    PrintSession session(options);
    session.width = 200;
    session.jobs = 1;
    Output output{.fd = ::memfd_create("printed", MFD_CLOEXEC)};
    ASSERT_GE(output.fd, 0);
    const auto result = print_guarded(session, Source{.path = path}, read.get_future(), output);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, FileResult::Unreadable);
    ASSERT_TRUE(flush(output).has_value());
    std::string printed(static_cast<std::size_t>(::lseek(output.fd, 0, SEEK_END)), '\0');
    ASSERT_EQ(::pread(output.fd, printed.data(), printed.size(), 0),
              static_cast<ssize_t>(printed.size()));
    ::close(output.fd);
    EXPECT_EQ(printed.find("lXne"), std::string::npos) << printed.substr(0, 300);
    EXPECT_EQ(printed.find("line 1\n") != std::string::npos, c.anything_out) << printed.size();
    EXPECT_EQ(printed.find("<changed while it was read>") != std::string::npos, !c.anything_out)
        << printed.substr(0, 300);
    // The closing rule is the only row of nothing but rules at the end.
    EXPECT_FALSE(printed.ends_with("───\n") && c.anything_out);
  }
}

// A regular file as standard input is read in pieces too, from where it stands, and left at its
// end as reading it to its end would leave it.
TEST(Reading, AFileAsStandardInputIsReadFromWhereItStands) {
  const Scratch scratch;
  const std::string rest = repeated("caf\xC3\xA9 \xFF line\n", 3 * kBinaryProbe);
  const std::string path = scratch.write("input.txt", "first line\n" + rest);
  const std::string rest_path = scratch.write("rest.txt", rest);
  const Args args = {"--color=never", "--style=numbers", "--terminal-width=50"};
  Args shell = {"/bin/sh",
                "-c",
                "exec 3<\"$1\"; shift; read -r first <&3; \"$@\" <&3; echo \"[$(cat <&3)]\"",
                "sh",
                path,
                tinct_binary(),
                "--decorations=always"};
  shell.insert(shell.end(), args.begin(), args.end());
  const auto run = scrivel::testing::run_captured(shell, {"TINCT_CACHE=off"});
  Args direct = args;
  direct.push_back(rest_path);
  const auto expected = run_tinct(direct);
  ASSERT_EQ(expected.status, exited_with(0));
  EXPECT_EQ(run.status, exited_with(0)) << run.err;
  EXPECT_TRUE(run.out == expected.out + "[]\n") << run.out.substr(run.out.size() - 100);
}

TEST(Reading, AFailedReadIsTheError) {
  // A directory opens for reading, and every read of it fails with EISDIR.
  const Scratch scratch;
  const int fd = ::open(scratch.path("").c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const auto scan = scan_file(fd, 0, 100000, Encoding::Utf8, 3, kDigestBlock);
  ::close(fd);
  ASSERT_FALSE(scan.has_value());
  EXPECT_EQ(reason(scan.error()), std::error_code(EISDIR, std::system_category()).message());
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
