// SPDX-License-Identifier: MIT
// The pieces behind content that arrives: a descriptor read in slices, the watch of a followed
// file, the host's timers and watches, and the words of the progress row and of a message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bottom_row.hpp"
#include "event_sources.hpp"
#include "fd_source.hpp"
#include "file_watch.hpp"
#include "progress.hpp"
#include "scrivel/pager.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::DescriptorSource;
using scrivel::Lines;
using Texts = std::vector<std::string>;

Texts texts(const Lines& lines) {
  return Texts(lines.begin(), lines.end());
}

// The process id and a counter keep names apart between parallel runs and between calls. The
// stream is a temporary that is flushed and closed at the end of its statement, so the text is in
// the file before the path is returned. Removing the file is left to the caller.
std::string temp_file(const std::string& text) {
  static int id = 0;
  const std::string path =
      ::testing::TempDir() + "/sources_" + std::to_string(::getpid()) + "_" + std::to_string(++id);
  std::ofstream(path) << text;
  return path;
}

// The source takes over the read end and closes it at the end of input, so the test closes only
// the write end.
TEST(DescriptorSource, APipeIsReadASliceAtATimeAndItsEndEndsTheLastLine) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  DescriptorSource source(ends[0]);
  EXPECT_FALSE(source.regular());
  Lines lines;
  ASSERT_EQ(::write(ends[1], "one\r\ntw", 7), 7);
  EXPECT_FALSE(source.read_slice(lines).ended);
  // The \r\n is dropped as one line end, and "tw" is held back until a later read completes it to
  // "two".
  EXPECT_EQ(texts(lines), Texts{"one"});
  ASSERT_EQ(::write(ends[1], "o\nthree", 7), 7);
  ::close(ends[1]);
  EXPECT_FALSE(source.read_slice(lines).ended);
  // The slice before took the last bytes; only this further read meets the end of the pipe. That
  // end turns "three", which has no newline, into a line.
  EXPECT_TRUE(source.read_slice(lines).ended);
  EXPECT_EQ(texts(lines), (Texts{"one", "two", "three"}));
  EXPECT_EQ(source.bytes_read(), 14u);
  // A pipe ends for good: its descriptor is closed.
  EXPECT_FALSE(source.open());
  EXPECT_FALSE(source.reading());
}

TEST(DescriptorSource, ALargeReadIsCutIntoLinesASliceAtATimeAndNoLineInTwo) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  DescriptorSource source(ends[0]);
  std::string text;
  for (int i = 0; text.size() < 3 * scrivel::kCutSlice; ++i) text += std::to_string(i) + " line\n";
  // Nothing reads while this write runs, so the whole text must fit into the pipe's buffer; with a
  // larger kCutSlice the write could block forever.
  ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(ends[1]);
  Lines lines;
  source.read_slice(lines);
  EXPECT_TRUE(source.holding()) << "the rest of the read waits";
  EXPECT_GT(lines.size(), 0u);
  // The shortest line, "0 line" with its newline, has 7 bytes, so two slices hold at most 2 *
  // kCutSlice / 7 lines. Staying below that shows the first call cut only part of what it had
  // read.
  EXPECT_LT(lines.size(), 2 * scrivel::kCutSlice / 7);
  int slices = 1;
  // While holding() is true, bytes already read still wait to be cut, and each call has to work
  // these off before the end can be reported.
  while (source.holding()) {
    source.read_slice(lines);
    ++slices;
  }
  EXPECT_GE(slices, 3);
  EXPECT_TRUE(source.read_slice(lines).ended);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Comparing each text with its index would show a line split, lost or doubled where two slices
    // meet.
    ASSERT_EQ(lines[i], std::to_string(i) + " line") << i;
  }
}

TEST(DescriptorSource, ARegularFileHasASizeAndIsReadAgainFromItsStartWhenCutShort) {
  const std::string path = temp_file("a\nb\n");
  DescriptorSource source(::open(path.c_str(), O_RDONLY));
  ASSERT_TRUE(source.regular());
  EXPECT_EQ(source.size(), 4u);
  Lines lines;
  // The reading is all in the condition, which repeats until a slice reports the end.
  while (!source.read_slice(lines).ended) {
  }
  EXPECT_EQ(texts(lines), (Texts{"a", "b"}));
  // At its end it stays open, for following.
  EXPECT_TRUE(source.open());
  EXPECT_FALSE(source.reading());

  std::ofstream(path, std::ios::app) << "c\n";
  // Growth returns false, meaning the lines so far still hold. Reading goes on where it stopped,
  // so only "c" is added to the same store.
  EXPECT_FALSE(source.look_again()) << "it grew";
  EXPECT_TRUE(source.reading());
  while (!source.read_slice(lines).ended) {
  }
  EXPECT_EQ(texts(lines), (Texts{"a", "b", "c"}));

  std::ofstream(path, std::ios::trunc) << "new\n";
  // The file shrank from 6 bytes to 4, below what was already read. True tells the caller that
  // reading restarts at the beginning, so the old lines must not be kept; hence the fresh store
  // below.
  EXPECT_TRUE(source.look_again()) << "it was cut short";
  Lines again;
  while (!source.read_slice(again).ended) {
  }
  EXPECT_EQ(texts(again), Texts{"new"});
  ::unlink(path.c_str());
}

TEST(FileWatch, WithoutInotifyALookBetweenTimesFindsARenameAndARemoval) {
  const std::string path = temp_file("x\n");
  const int fd = ::open(path.c_str(), O_RDONLY);
  // The false turns inotify off, which leaves no descriptor to poll; next_look() gives the time of
  // the next check instead. Each sleep of 2 ms outlasts the 1 ms interval, so that a look is due.
  scrivel::FileWatch watch(fd, false, 1ms);
  EXPECT_EQ(watch.descriptor(), -1);
  ASSERT_TRUE(watch.next_look().has_value());
  std::this_thread::sleep_for(2ms);
  EXPECT_FALSE(watch.look().renamed);

  ASSERT_EQ(std::rename(path.c_str(), (path + ".old").c_str()), 0);
  std::this_thread::sleep_for(2ms);
  const auto renamed = watch.look();
  EXPECT_TRUE(renamed.renamed);
  EXPECT_FALSE(renamed.removed);

  // The open descriptor keeps the file itself alive after its last name is gone, so the watch can
  // still examine it. The rename was reported by the look before and must not come up again.
  ASSERT_EQ(::unlink((path + ".old").c_str()), 0);
  std::this_thread::sleep_for(2ms);
  const auto removed = watch.look();
  EXPECT_TRUE(removed.removed);
  EXPECT_FALSE(removed.renamed);
  std::this_thread::sleep_for(2ms);
  EXPECT_FALSE(watch.look().removed) << "said once";
  ::close(fd);
}

TEST(EventSources, TimersRunWhenDueAndATaskMayCancelItsOwn) {
  scrivel::EventSources sources;
  std::vector<std::string> ran;
  const auto now = scrivel::EventSources::Clock::now();
  sources.add_timer(0ms, false, [&](scrivel::PagerHandle&) { ran.push_back("once"); });
  // Declared before the timer is added because the task captures it by reference; the id is
  // assigned by the time the task runs.
  scrivel::TimerId every{};
  int runs = 0;
  every = sources.add_timer(0ms, true, [&](scrivel::PagerHandle&) {
    ran.push_back("every");
    // The cancel comes from inside the running task, so run_due must cope with a timer that
    // disappears while it is being run.
    if (++runs == 2) sources.cancel(every);
  });
  sources.add_timer(1h, false, [&](scrivel::PagerHandle&) { ran.push_back("later"); });
  scrivel::PagerHandle handle;
  const auto run = [&](scrivel::LoopTask& task) { task(handle); };
  // The times are passed in, so the test needs no sleeping. The first call runs "once" and
  // "every", the second runs "every", which then cancels itself, and the third finds nothing due.
  sources.run_due(now + 1ms, run);
  sources.run_due(now + 2ms, run);
  sources.run_due(now + 3ms, run);
  EXPECT_EQ(ran, (std::vector<std::string>{"once", "every", "every"}));
  ASSERT_TRUE(sources.next_due().has_value());
  EXPECT_GT(*sources.next_due(), now + 30min) << "only the later one is left";
}

TEST(EventSources, AWatchRunsOnceForAReadyDescriptorAndMayUnwatchItself) {
  scrivel::EventSources sources;
  int runs = 0;
  scrivel::WatchId id{};
  // The descriptor number is only a label here: nothing polls it, and the test fills in revents by
  // hand.
  id = sources.add_watch(7, [&](scrivel::PagerHandle&) {
    ++runs;
    sources.remove(id);
  });
  std::vector<pollfd> fds;
  sources.add_poll_entries(fds);
  ASSERT_EQ(fds.size(), 1u);
  fds.push_back(fds[0]);  // the same descriptor twice
  for (auto& entry : fds) entry.revents = POLLIN;
  scrivel::PagerHandle handle;
  sources.run_ready(fds, [&](scrivel::LoopTask& task) { task(handle); });
  // The first entry runs the watch, which removes itself, so the second entry for the same
  // descriptor must not run it again.
  EXPECT_EQ(runs, 1);
  fds.clear();
  sources.add_poll_entries(fds);
  EXPECT_TRUE(fds.empty());
}

TEST(ProgressRow, SaysTheLinesAndThePercentWhenTheSizeIsKnown) {
  const struct {
    // The values are lines, bytes read and total size. 500 of 2000 bytes gives 25%, and 3000 of
    // 2000 is capped at 100%. A size of 0 shows no percentage, as there is nothing to divide by.
    scrivel::Progress progress;
    const char* text;
  } cases[] = {
      {{0, 0, std::nullopt}, "Reading: 0 lines"},
      {{1, 10, std::nullopt}, "Reading: 1 line"},
      {{1234, 500, 2000}, "Reading: 1234 lines (25%)"},
      {{10, 3000, 2000}, "Reading: 10 lines (100%)"},
      {{10, 3000, 0}, "Reading: 10 lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(scrivel::default_progress_text(c.progress), c.text);
  }
}

TEST(BottomRowMessage, ShowsEveryControlCharacterAsACaretAndNoneActs) {
  const struct {
    // A std::string rather than a char pointer, so that the NUL appended in one row is part of the
    // text.
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain café", "plain café"},
      {"tab\tand\x1b[31mesc", "tab^Iand^[[31mesc"},
      {"del\x7f nul" + std::string(1, '\0'), "del^? nul^@"},
      {"csi \xc2\x9b"
       "2J, nel \xc2\x85",
       "csi ^[[2J, nel ^[E"},
      {"bad \xff byte \xe2\x82", "bad ? byte ??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // A control character is shown as a caret and the character 0x40 above it: tab, 0x09, becomes
    // ^I. U+009B and U+0085 appear as their two-character escape forms, ^[[ and ^[E. Each byte of
    // invalid UTF-8 becomes one question mark, so the cut-off sequence of two bytes gives two.
    EXPECT_EQ(scrivel::in_caret_notation(c.text), c.shown);
  }
}

}  // namespace
