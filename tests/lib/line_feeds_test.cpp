// SPDX-License-Identifier: MIT
// Counting line feeds: the word-at-a-time count against a byte loop at every alignment, and the
// count of a file's granules on many threads against one thread, for granules, tasks and reads
// of sizes that cut lines, CR LF pairs and runs of line feeds anywhere; and a sparse file past
// 4 GiB, read where its lines are.
#include "line_feeds.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "file_lines.hpp"
#include "memory_file.hpp"

namespace scrivel {
namespace {

using testing::memory_file;

std::uint64_t byte_loop(std::string_view bytes) {
  return static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Line feeds alone, in runs, in CR LF pairs, and bytes that differ from a line feed by one bit
// (0x0b, 0x0e, 0x8a) or that carry into the next byte of a word (0x09 + 1, 0xff).
std::string awkward_bytes(std::size_t size, unsigned seed) {
  static constexpr char kPieces[] = {'\n', '\r', 'a', '\x0b', '\x0e', '\x8a', '\x09', '\xff', '\0'};
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    const char piece = kPieces[random() % std::size(kPieces)];
    bytes.append(random() % 4 == 0 ? random() % 300 : 1, piece);
  }
  bytes.resize(size);
  return bytes;
}

TEST(LineFeeds, CountAgreesWithAByteLoopAtEveryLengthAndAlignment) {
  const std::string bytes = awkward_bytes(20'000, 1);
  for (std::size_t from = 0; from < 40; ++from) {
    for (const std::size_t length : {0, 1, 7, 8, 9, 31, 32, 33, 255 * 32, 255 * 32 + 5, 10'000}) {
      const std::string_view piece = std::string_view(bytes).substr(from, length);
      ASSERT_EQ(count_line_feeds(piece), byte_loop(piece)) << from << " " << length;
    }
  }
  EXPECT_EQ(count_line_feeds(std::string(100'000, '\n')), 100'000u);
  EXPECT_EQ(count_line_feeds(std::string(100'000, 'x')), 0u);
}

TEST(LineFeeds, FindsTheNthLineFeedOrSaysHowManyAreLeft) {
  const std::string bytes = awkward_bytes(5'000, 2);
  std::vector<std::size_t> feeds;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') feeds.push_back(i);
  }
  ASSERT_GT(feeds.size(), 100u);
  for (std::size_t n = 1; n <= feeds.size(); n += 13) {
    std::uint64_t wanted = n;
    EXPECT_EQ(find_line_feed(bytes, wanted), feeds[n - 1]) << n;
  }
  std::uint64_t wanted = feeds.size() + 5;
  EXPECT_EQ(find_line_feed(bytes, wanted), std::string_view::npos);
  EXPECT_EQ(wanted, 5u);
}

TEST(LineFeeds, ParallelGranuleCountsMatchOneThread) {
  struct Case {
    std::size_t granule;
    std::uint64_t task;
    std::size_t read;
    std::size_t size;
  };
  // Tiny tasks and reads on a short file, the defaults' kind on a longer one.
  const Case cases[] = {{1, 1, 1, 5'000},
                        {3, 7, 5, 20'000},
                        {64, 64, 64, 50'000},
                        {100, 1000, 300, 50'000},
                        {1000, 1, 1, 20'000},
                        {7, 70'001, 333, 300'000},
                        {4096, 4096, 4096, 300'000},
                        {65536, 65536, 8192, 3'000'000},
                        {65536, 1 << 20, 256 << 10, 3'000'000}};
  for (const Case& c : cases) {
    const std::string bytes = awkward_bytes(c.size, 3);
    const auto file = memory_file(bytes);
    for (const std::uint64_t begin : {std::uint64_t{0}, std::uint64_t{c.granule * 3}}) {
      const std::uint64_t end = bytes.size() - 17;
      const std::size_t granules = (end - begin + c.granule - 1) / c.granule;
      std::vector<std::uint32_t> expected(granules);
      for (std::size_t g = 0; g < granules; ++g) {
        const std::uint64_t from = begin + g * c.granule;
        expected[g] = static_cast<std::uint32_t>(byte_loop(
            std::string_view(bytes).substr(from, std::min<std::uint64_t>(c.granule, end - from))));
      }
      for (const unsigned threads : {1u, 2u, 3u, 5u, 8u, 16u}) {
        SCOPED_TRACE(::testing::Message()
                     << "granule " << c.granule << ", task " << c.task << ", read " << c.read
                     << ", from " << begin << ", " << threads << " threads");
        std::vector<std::uint32_t> counts(granules, 0xffffffff);
        const auto reach = count_granules(file.get(), begin, end, counts,
                                          {c.granule, c.task, c.read, 1}, {threads}, bytes.size());
        ASSERT_TRUE(reach);
        EXPECT_EQ(reach->end, end);
        EXPECT_FALSE(reach->stopped);
        EXPECT_EQ(counts, expected);
      }
    }
  }
}

TEST(LineFeeds, AStoppedCountReachesAGranuleBorderBeforeTheEnd) {
  const std::string bytes = awkward_bytes(1 << 20, 4);
  const auto file = memory_file(bytes);
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::vector<std::uint32_t> counts(bytes.size() / 100 + 1);
    int asked = 0;
    WorkStop stop = [&] { return ++asked > 2; };
    const auto reach = count_granules(file.get(), 0, bytes.size(), counts, {100, 4000, 200, 1},
                                      {threads, &stop}, bytes.size());
    ASSERT_TRUE(reach);
    // Only the calling thread asks the stop, so helpers may count everything before it has been
    // asked three times; one thread alone always stops.
    if (threads == 1) {
      EXPECT_TRUE(reach->stopped);
      EXPECT_LT(reach->end, bytes.size());
    }
    if (!reach->stopped) {
      EXPECT_EQ(reach->end, bytes.size());
    }
    EXPECT_TRUE(reach->end == bytes.size() || reach->end % 100 == 0) << reach->end;
    for (std::size_t g = 0; g < reach->end / 100; ++g) {
      ASSERT_EQ(counts[g], byte_loop(std::string_view(bytes).substr(g * 100, 100))) << g;
    }
  }
}

// A file of 4.5 GiB that holds a few lines at its start and its end and nothing between: the
// end is read from the end, offsets past 32 bits included, without counting what lies between.
TEST(LineFeeds, ASparseFilePastFourGigabytesIsReadAtItsEnds) {
  constexpr std::uint64_t kSize = (9ull << 30) / 2;
  auto made = memory_file("first\nsecond\n");
  ASSERT_EQ(::ftruncate(made.get(), static_cast<off_t>(kSize)), 0);
  const std::string tail = "\nnear the end\r\nlast";
  ASSERT_EQ(::pwrite(made.get(), tail.data(), tail.size(), static_cast<off_t>(kSize - tail.size())),
            static_cast<ssize_t>(tail.size()));
  auto file = FileLines::open(std::move(made));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), kSize);

  const auto last = file->last();
  ASSERT_TRUE(last && *last);
  EXPECT_EQ((*last)->start, kSize - 4);
  EXPECT_EQ(file->read((*last)->start)->text, "last");
  const auto before = file->previous(**last);
  ASSERT_TRUE(before && *before);
  EXPECT_EQ((*before)->start, kSize - tail.size() + 1);
  EXPECT_EQ(file->read((*before)->start)->text, "near the end");
  EXPECT_EQ(file->next(**before).value()->start, kSize - 4);
  EXPECT_EQ(file->read(file->line(1).value()->start)->text, "second");
  EXPECT_LT(file->indexed_end(), 1ull << 30);
}

// A sparse file past 2 GiB counted whole on several threads: the line feeds beyond the first
// 2^31 bytes are counted and found by number.
TEST(LineFeeds, ASparseFilePastTwoGigabytesIsCountedWhole) {
  constexpr std::uint64_t kSize = (1ull << 31) + (1ull << 20);
  auto made = memory_file("a\nb\n");
  ASSERT_EQ(::ftruncate(made.get(), static_cast<off_t>(kSize)), 0);
  const std::string tail = "\nx\ny\n";
  ASSERT_EQ(::pwrite(made.get(), tail.data(), tail.size(), static_cast<off_t>(kSize - tail.size())),
            static_cast<ssize_t>(tail.size()));
  auto file = FileLines::open(std::move(made));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->count_lines({4}), 5u);
  const auto x = file->line(3);
  ASSERT_TRUE(x && *x);
  EXPECT_EQ((*x)->start, kSize - 4);
  EXPECT_EQ(file->read((*x)->start)->text, "x");
  EXPECT_EQ(file->last().value()->number, 4u);
}

}  // namespace
}  // namespace scrivel
