// SPDX-License-Identifier: MIT
#include "scrivel/line_store.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <new>
#include <optional>

#include <algorithm>
#include <iterator>
#include <ranges>
#include <string>
#include <vector>

#include "failing_allocation.hpp"
#include "lines_in_loop.hpp"

namespace {

using scrivel::Lines;
using Texts = std::vector<std::string>;

// Exercises the line store from plain use to the system's limits: content and iteration, reuse of
// its block, a failed growth, growth without the heap, and the page advice of its mapping. This
// helper copies the lines out through the iterators for comparison with strings. Several tests
// keep the address of the first line's text to tell whether the block moved. Some run appends
// under a guard object, whose scope decides which steps it affects.
Texts stored(const Lines& lines) {
  return Texts(lines.begin(), lines.end());
}

TEST(Lines, HoldsCopiesOfWhatItWasGivenInOrder) {
  const struct {
    const char* name;
    Texts lines;
  } cases[] = {
      {"none", {}},
      {"one empty line", {""}},
      {"empty lines between", {"a", "", "", "b", ""}},
      {"line feeds, carriage returns and NUL bytes kept", {"a\nb\r\n", std::string("x\0y", 3)}},
      {"colour sequences and UTF-8 kept", {"\x1b[31mrot\x1b[0m", "caf\xc3\xa9 \xe4\xb8\xad"}},
      {"lines far past the first block", Texts(3, std::string(100'000, 'x'))},
      {"many short lines", Texts(50'000, "0123456789")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines;
    for (std::string line : c.lines) {
      lines.append(line);
      line.assign(line.size(), '#');  // the store holds its own copy
    }
    EXPECT_EQ(lines.size(), c.lines.size());
    EXPECT_EQ(lines.empty(), c.lines.empty());
    EXPECT_EQ(stored(lines), c.lines);
    for (std::size_t i = 0; i < c.lines.size(); ++i) ASSERT_EQ(lines[i], c.lines[i]) << i;
  }
}

TEST(Lines, IteratesBothWaysAndByJumps) {
  Lines lines;
  for (const char* line : {"zero", "one", "two", "three"}) lines.append(line);
  static_assert(std::random_access_iterator<Lines::iterator>);
  static_assert(std::ranges::random_access_range<const Lines>);
  auto it = lines.begin();
  EXPECT_EQ(it[2], "two");
  EXPECT_EQ(*(it + 3), "three");
  EXPECT_EQ(*--lines.end(), "three");
  EXPECT_EQ(lines.end() - lines.begin(), 4);
  EXPECT_LT(lines.begin(), lines.end());
  EXPECT_EQ(std::ranges::find(lines, "one") - lines.begin(), 1);
  Texts backwards;
  for (const auto line : std::views::reverse(lines)) backwards.emplace_back(line);
  EXPECT_EQ(backwards, (Texts{"three", "two", "one", "zero"}));
}

TEST(Lines, ClearKeepsTheBlockForTheNextFill) {
  Lines lines;
  for (int i = 0; i < 1000; ++i) lines.append("line " + std::to_string(i));
  const char* block = lines[0].data();
  lines.clear();
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(lines.begin(), lines.end());
  for (int i = 0; i < 1000; ++i) lines.append("line " + std::to_string(i));
  EXPECT_EQ(lines[0].data(), block);
  EXPECT_EQ(lines[999], "line 999");
}

TEST(Lines, ReservedRoomIsFilledWithoutMovingTheBlock) {
  Lines lines;
  lines.append("kept");
  // Enough for the line already held and those to come: 1 + 9,999 lines, and 4 + 9,999 * 99 =
  // 989,905 bytes. The address is taken afterwards because reserving may itself move the block.
  lines.reserve(10'000, 1'000'000);
  const char* block = lines[0].data();
  for (int i = 0; i < 9'999; ++i) lines.append(std::string(99, 'x'));
  EXPECT_EQ(lines[0].data(), block);
  EXPECT_EQ(lines[0], "kept");
  EXPECT_EQ(lines.size(), 10'000u);
  lines.reserve(1, 10);  // less than is there changes nothing
  EXPECT_EQ(lines[0].data(), block);
  EXPECT_EQ(lines[9'999], std::string(99, 'x'));
}

TEST(Lines, AMovedStoreTakesItsLinesAlong) {
  Lines lines;
  lines.append("a");
  lines.append("b");
  Lines moved = std::move(lines);
  EXPECT_EQ(stored(moved), (Texts{"a", "b"}));
  lines = Lines();
  lines.append("c");
  EXPECT_EQ(stored(lines), Texts{"c"});
}

// The address space this process may still map while one lives: a mapping's growth past it fails
// as a system out of memory does.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(std::size_t more) {
    ::getrlimit(RLIMIT_AS, &saved_);
    // Copies the hard limit too, so just the soft one changes and the destructor may raise it
    // again without privileges.
    rlimit limit = saved_;
    // RLIMIT_AS caps the whole address space, not its growth, so what is mapped already has to be
    // added.
    limit.rlim_cur = mapped_now() + more;
    ::setrlimit(RLIMIT_AS, &limit);
  }
  ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &saved_); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

 private:
  static std::size_t mapped_now() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    // The first number in statm is the size of the address space in pages; the page size turns it
    // into the bytes setrlimit takes.
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  }
  rlimit saved_{};
};

TEST(Lines, AnAppendThatRunsOutOfMemoryLeavesTheStoreAsItWas) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's own mappings need the address space this test takes away";
#endif
  // Growth by a power of two from one page of ends: this many fill the ends exactly.
  constexpr std::size_t kFullEnds = std::size_t{1} << 20;
  // Both cases need more than the 1 MiB they are left. 2^20 line ends at four bytes each fill 4
  // MiB, and one more asks for a larger area, while the empty line adds no text to the block. The
  // second case asks for 4 MiB of text at once.
  const struct {
    const char* name;
    std::size_t lines_before;
    std::string line;
  } cases[] = {
      {"the block has room, the line ends must grow", kFullEnds - 1, ""},
      {"the block grows as well", 3, std::string(4 << 20, 'w')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines;
    for (std::size_t i = 0; i < c.lines_before; ++i) lines.append("");
    lines.append("last");
    {
      // The inner scope restores the limit before the checks, as they and the last append may need
      // memory again.
      const AddressSpaceLimit limit(1 << 20);
      EXPECT_THROW(lines.append(c.line), std::bad_alloc);
    }
    ASSERT_EQ(lines.size(), c.lines_before + 1);
    EXPECT_EQ(lines[c.lines_before], "last");
    EXPECT_EQ(lines[0], "");
    lines.append("next");
    EXPECT_EQ(lines[c.lines_before], "last");
    EXPECT_EQ(lines[c.lines_before + 1], "next");
  }
}

// Adding lines asks nothing of the heap: the ends grow in place with the block, so no growth
// copies the ends or the text held.
TEST(Lines, GrowsWithoutTheHeap) {
  // Both strings are built before the guard below, since making them takes heap memory itself.
  const std::string long_line(300, 'l');
  const std::string longest(200'000, 'w');
  Lines lines;
  {
    const scrivel::testing::FailingAllocation failing;
    // The long line comes at 0, 1,000 and so on to 199,000, and the longest lands at index
    // 200,000. The string_view gives both branches one type without building a std::string.
    for (int i = 0; i < 200'000; ++i)
      lines.append(i % 1000 == 0 ? std::string_view(long_line) : "s");
    lines.append(longest);
  }
  ASSERT_EQ(lines.size(), 200'001u);
  EXPECT_EQ(lines[0], long_line);
  EXPECT_EQ(lines[1], "s");
  EXPECT_EQ(lines[199'000], long_line);
  EXPECT_EQ(lines[200'000], longest);
}

// The advice the system holds for the mapping at `address` ("hg" huge pages, "nh" none, or
// neither), from the process's own smaps; nullopt where they do not say.
std::optional<std::string> page_advice(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    // Two hex numbers joined by a dash mark the header line of a mapping. Field lines fail this:
    // "AnonHugePages:" yields at most its A, with no dash after it.
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &begin, &end) == 2) {
      inside = begin <= at && at < end;
    } else if (inside && line.starts_with("VmFlags:")) {
      if (line.find(" hg") != std::string::npos) return "hg";
      if (line.find(" nh") != std::string::npos) return "nh";
      // An empty string means the mapping was found with neither advice; nullopt means no flags
      // were found for it.
      return "";
    }
  }
  return std::nullopt;
}

// Appended between keys, the block takes small pages, whatever it had; appended otherwise, a
// large one takes huge pages again as it grows.
TEST(Lines, GrowInSmallPagesWhileTheLoopAppends) {
  const std::string line(1000, 'x');
  Lines lines;
  while (lines.size() < 70'000) lines.append(line);  // past the size that takes huge pages
  // Looked up from lines[0] anew each time, since growth can move the block to another address.
  const auto before = page_advice(lines[0].data());
  if (!before || before->empty()) GTEST_SKIP() << "no page advice here";
  EXPECT_EQ(*before, "hg");
  {
    const scrivel::detail::LinesInLoop in_loop(lines);
    // No line has been appended under the guard yet: making it is enough to switch the advice.
    EXPECT_EQ(page_advice(lines[0].data()), "nh");
    while (lines.size() < 140'000) lines.append(line);  // one growth at least
    EXPECT_EQ(page_advice(lines[0].data()), "nh");
    EXPECT_EQ(lines[139'999], line);
    lines.append("");
    lines.append(std::string(1 << 20, 'y'));  // past the pages made resident ahead
    EXPECT_EQ(lines[140'001], std::string(1 << 20, 'y'));
  }
  while (lines.size() < 280'000) lines.append(line);
  // With the guard gone, going from about 140,000 to 280,000 lines makes the block grow, and that
  // growth brings huge pages back.
  EXPECT_EQ(page_advice(lines[0].data()), "hg");
  EXPECT_EQ(lines[140'000], "");
  EXPECT_EQ(lines[279'999], line);
}

TEST(LineEnds, KeepsEndsPastFourGibibytesInFourBytesALine) {
  constexpr std::uint64_t kGiB4 = std::uint64_t{1} << 32;
  // Ends never fall, but repeat for empty lines. 4 GiB - 1 is the largest value 32 bits hold, so
  // anything above needs more than a line's four bytes. The third case jumps from 7 to past 12
  // GiB, several multiples of 4 GiB in one step.
  const struct {
    const char* name;
    std::vector<std::uint64_t> ends;
  } cases[] = {
      {"below 4 GiB", {0, 5, 5, kGiB4 - 1}},
      {"up to 4 GiB exactly, then past it", {10, kGiB4 - 1, kGiB4, kGiB4 + 3, kGiB4 + 3}},
      {"one line over several times 4 GiB", {7, 3 * kGiB4 + 1, 3 * kGiB4 + 2, 5 * kGiB4}},
      {"empty lines at a raise", {kGiB4, kGiB4, kGiB4, 2 * kGiB4, 2 * kGiB4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scrivel::detail::LineEnds ends;
    for (const std::uint64_t end : c.ends) ends.push_back(end);
    ASSERT_EQ(ends.size(), c.ends.size());
    for (std::size_t i = 0; i < c.ends.size(); ++i) EXPECT_EQ(ends[i], c.ends[i]) << i;
    ends.clear();
    EXPECT_TRUE(ends.empty());
    // Clearing must forget the raises too: one left over would make this end 3 plus a multiple of
    // 4 GiB.
    ends.push_back(3);
    EXPECT_EQ(ends[0], 3u);
  }
}

}  // namespace
