// SPDX-License-Identifier: MIT
// The feed between producer threads and the loop: the line rule over written pieces, the bound on
// what waits in its queue, stopping and closing, and three threads feeding a running pager at
// once. Built under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "feed_channel.hpp"
#include "scrivel/pager.hpp"
#include "streams.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::Lines;
using scrivel::detail::FeedQueue;
using Texts = std::vector<std::string>;

Texts taken(FeedQueue& queue) {
  Lines lines;
  while (const auto chunk = queue.take_chunk()) chunk->move_into(lines);
  return Texts(lines.begin(), lines.end());
}

TEST(Feed, WrittenPiecesAreCutByTheLineRuleWhereverTheyBreak) {
  const struct {
    const char* name;
    Texts pieces;
    Texts lines;
  } cases[] = {
      {"whole lines", {"a\nb\n"}, {"a", "b"}},
      {"a line over three pieces", {"ab", "c", "d\ne\n"}, {"abcd", "e"}},
      {"CR LF split between pieces", {"a\r", "\nb\r\n"}, {"a", "b"}},
      {"a CR inside a line stays", {"a\rb\n"}, {"a\rb"}},
      {"empty lines stay", {"\n\n", "x\n"}, {"", "", "x"}},
      {"the end makes the last line one, less its CR", {"a\nlast\r"}, {"a", "last"}},
      {"nothing after the last line feed: no line", {"a\n", ""}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FeedQueue queue;
    for (const auto& piece : c.pieces) EXPECT_TRUE(queue.write(piece));
    EXPECT_FALSE(queue.finished());
    queue.end();
    EXPECT_EQ(taken(queue), c.lines);
    EXPECT_TRUE(queue.finished());
  }
}

TEST(Feed, AppendTakesALineWholeAndNothingComesAfterTheEnd) {
  FeedQueue queue;
  EXPECT_TRUE(queue.append("with\na line feed"));
  EXPECT_TRUE(queue.write("unfinished"));
  queue.end();
  EXPECT_FALSE(queue.append("late"));
  EXPECT_FALSE(queue.write("late\n"));
  EXPECT_EQ(taken(queue), (Texts{"with\na line feed", "unfinished"}));
  EXPECT_FALSE(queue.stopped()) << "ended is not stopped";
}

// While a run takes from the queue, a producer on another thread waits once it holds its
// bound, and goes on as soon as the loop has taken some: what waits stays a few MB whatever
// the producer writes.
TEST(Feed, AProducerWaitsWhileTheQueueIsFullUntilTheLoopTakes) {
  FeedQueue queue;
  queue.attach();
  const std::string line(1000, 'x');
  constexpr int kLines = 20'000;  // 20 MB, five times the bound
  std::atomic<int> appended{0};
  std::jthread producer([&] {
    for (int i = 0; i < kLines && queue.append(line); ++i) ++appended;
    queue.end();
  });
  // It fills the queue and stops there.
  // Each line counts its bytes and its end.
  const auto bound =
      static_cast<int>(scrivel::detail::kFeedQueueBytes / (line.size() + sizeof(std::size_t)));
  for (int i = 0; i < 1000 && appended < bound - 10; ++i) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_LE(appended, bound + 1);
  EXPECT_GE(appended, bound - 10);
  // Taking makes room, and the rest comes.
  Lines lines;
  while (!queue.finished()) {
    if (const auto chunk = queue.take_chunk()) chunk->move_into(lines);
  }
  producer.join();
  EXPECT_EQ(appended, kLines);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kLines));
}

TEST(Feed, StoppingOrClosingLetsAWaitingProducerGoAndDropsWhatIsQueued) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed: the run is over" : "stopped by the reader");
    FeedQueue queue;
    queue.attach();
    std::atomic<bool> refused{false};
    std::jthread producer([&] {
      while (queue.append(std::string(1000, 'y'))) {
      }
      refused = true;
    });
    while (!queue.take_chunk()) std::this_thread::sleep_for(1ms);
    if (close) {
      queue.close();
    } else {
      queue.stop();
    }
    producer.join();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(queue.stopped());
    EXPECT_TRUE(queue.finished());
    EXPECT_FALSE(queue.take_chunk().has_value());
  }
}

// A host that shows several inputs one after another gives each a feed of its own: the one it
// replaces lets its waiting producer go, and whether input is coming is the new feed's alone. A
// feed made while the run takes from the queue holds a fast producer back as the first did.
TEST(Feed, ANewFeedClosesTheOneItReplacesAndIsTakenFromByTheSameRun) {
  scrivel::Streams streams;
  scrivel::attach_feed(streams);
  const auto first = scrivel::renew_feed(streams);
  std::atomic<bool> refused{false};
  std::jthread producer([&] {
    while (first->queue.append(std::string(1000, 'y'))) {
    }
    refused = true;
  });
  while (!first->queue.take_chunk()) std::this_thread::sleep_for(1ms);
  const auto second = scrivel::renew_feed(streams);
  producer.join();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(first->queue.closed());
  EXPECT_EQ(streams.feed, second);
  EXPECT_TRUE(scrivel::input_coming(streams));

  std::atomic<int> appended{0};
  std::jthread fast([&] {
    while (second->queue.append(std::string(1000, 'z'))) ++appended;
  });
  // 4 MB of 1 KB lines, and no more until the loop takes some.
  while (appended < 4000) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_LT(appended, 4300);
  second->queue.end();
  scrivel::close_sources(streams);
  fast.join();
  EXPECT_FALSE(scrivel::input_coming(streams));
}

TEST(Feed, ATaskPostedAfterTheRunIsDestroyedOnThePostingThread) {
  FeedQueue queue;
  int runs = 0;
  EXPECT_TRUE(queue.post([&runs](scrivel::PagerHandle&) { ++runs; }));
  auto tasks = queue.take_tasks();
  ASSERT_EQ(tasks.size(), 1u);
  queue.close();
  auto witness = std::make_shared<int>(0);
  EXPECT_FALSE(queue.post([witness](scrivel::PagerHandle&) {}));
  EXPECT_EQ(witness.use_count(), 1) << "the refused task still holds its captures";
  scrivel::PagerHandle handle;
  tasks.front()(handle);
  EXPECT_EQ(runs, 1);
}

// A terminal that has no keys: its waits only wait for the other descriptors.
scrivel::Terminal keyless_terminal() {
  using scrivel::Result;
  using scrivel::Status;
  scrivel::Terminal t;
  t.write = [](std::string_view) {};
  t.flush = []() -> Status { return {}; };
  t.size = []() -> Result<scrivel::TerminalSize> { return scrivel::TerminalSize{80, 24}; };
  t.enter_screen = []() -> Status { return {}; };
  t.leave_screen = []() -> Status { return {}; };
  t.raw_mode_on = []() -> Status { return {}; };
  t.raw_mode_off = []() -> Status { return {}; };
  t.wait_for_input = [](std::chrono::milliseconds timeout) -> Result<bool> {
    std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(1)));
    return false;
  };
  t.read_event = []() -> Result<scrivel::TerminalEvent> { return scrivel::Resize{}; };
  t.wait_for_any = [](std::chrono::milliseconds timeout, std::span<pollfd> others) -> Result<bool> {
    ::poll(others.data(), others.size(), static_cast<int>(timeout.count()));
    return false;
  };
  return t;
}

TEST(Feed, ThreeThreadsFeedARunningPagerAtOnceAndEveryLineArrivesInItsThreadsOrder) {
  constexpr int kThreads = 3;
  constexpr int kLines = 30'000;
  scrivel::Pager pager(keyless_terminal());
  std::atomic<int> producing{kThreads};
  std::vector<std::jthread> producers;
  for (int k = 0; k < kThreads; ++k) {
    producers.emplace_back([feed = pager.feed(), k, &producing]() mutable {
      for (int i = 0; i < kLines; ++i) {
        // Some lines are appended, the others written whole with their line feed, which
        // leaves nothing unfinished for another thread's write to run into.
        const std::string line = std::to_string(k) + " " + std::to_string(i);
        const bool taken = i % 3 == 0 ? feed.append(line) : feed.write(line + "\n");
        if (!taken) return;
      }
      if (--producing == 0) feed.end();
    });
  }
  // The run ends once everything has come.
  pager.handle.run_every(1ms, [](scrivel::PagerHandle& h) {
    if (!h.input_coming()) h.quit();
    h.nothing_changed();
  });
  EXPECT_FALSE(pager.run());
  for (auto& producer : producers) producer.join();

  const Lines& lines = pager.handle.buffer;
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const std::string_view line : lines) {
    const int k = line[0] - '0';
    ASSERT_EQ(line.substr(2), std::to_string(next[k])) << "thread " << k;
    ++next[k];
  }
}

}  // namespace
