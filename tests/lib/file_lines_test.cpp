// SPDX-License-Identifier: MIT
// A file's lines read from the file: every way of reaching a line (walking forward, walking back
// from the end, by number, by an offset inside it) held against the plain split, with granules
// and blocks small enough that every border falls somewhere inside a line, a line feed or a
// carriage return; and a file that grows and one that shrinks while it is read.
#include "file_lines.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "memory_file.hpp"

namespace scrivel {
namespace {

using testing::memory_file;
using testing::plain_split;
using testing::same_file;

struct Content {
  const char* name;
  std::string bytes;
};

// Lines of 0 to 40 characters, some ending in CR LF, some empty, and a run of line feeds.
std::string mixed_lines(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t length = random() % 41;
    for (std::size_t j = 0; j < length; ++j) bytes += static_cast<char>('a' + (i + j) % 26);
    if (random() % 5 == 0) bytes += '\r';
    bytes += '\n';
    if (i % 97 == 0) bytes += "\n\n\n";
  }
  return bytes;
}

std::vector<Content> contents() {
  std::string huge_line = "before\n" + std::string(300'000, 'x') + "\r\nafter";
  return {
      {"empty", ""},
      {"one line without a line feed", "a"},
      {"one line feed", "\n"},
      {"empty lines", "\n\n\n"},
      {"two lines", "abc\ndef\n"},
      {"no final line feed", "abc\ndef"},
      {"CR LF", "a\r\nb\r\n\r\n"},
      {"a carriage return at the end and one inside", "a\rb\nx\r"},
      {"a lone CR LF", "\r\n"},
      {"mixed", mixed_lines(600, 1)},
      {"mixed without a final line feed", mixed_lines(300, 2) + "tail"},
      {"a huge line", huge_line},
  };
}

struct Layout {
  const char* name;
  FileLinesLayout layout;
  unsigned threads;
};

std::vector<Layout> layouts() {
  return {
      {"defaults", {}, 0},
      {"granule 1, block 1", {1, 1, 1, 1, 1}, 1},
      {"granule 3, block 2, two threads", {3, 2, 2, 6, 1}, 2},
      {"granule 7, block 5, three threads", {7, 5, 3, 14, 1}, 3},
      {"granule 16, block 64, eight threads", {16, 64, 8, 32, 1}, 8},
      {"granule 64, block 16", {64, 16, 4, 4096, 1}, 4},
  };
}

// Every line, walked forward from the first and back from the last, against the split.
void expect_walks(FileLines& file, const std::vector<testing::SplitLine>& lines) {
  std::optional<LinePlace> place = file.first();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(place) << "line " << i << " missing";
    EXPECT_EQ(place->start, lines[i].start) << i;
    EXPECT_EQ(place->number, i);
    const auto text = file.read(place->start);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, lines[i].text) << i;
    const std::uint64_t after = text->next;
    // A read held to a few bytes gives the line's first bytes, and the same next line unless
    // it cut the line.
    for (const std::size_t most : {0u, 1u, 5u}) {
      const auto cut = file.read(place->start, most);
      ASSERT_TRUE(cut);
      EXPECT_EQ(cut->text, lines[i].text.substr(0, most)) << i << " at most " << most;
      // A carriage return before the line feed is a byte of the line as read.
      const bool cut_short = lines[i].text.size() + 1 > most;
      EXPECT_TRUE(cut->next == after || (cut_short && cut->next == 0))
          << i << " at most " << most << ": " << cut->next;
    }
    const auto next = file.next(*place);
    ASSERT_TRUE(next);
    place = *next;
  }
  EXPECT_FALSE(place) << "a line after the last, at " << place->start;

  auto last = file.last();
  ASSERT_TRUE(last);
  place = *last;
  for (std::size_t i = lines.size(); i-- > 0;) {
    ASSERT_TRUE(place) << "line " << i << " missing walking back";
    EXPECT_EQ(place->start, lines[i].start) << i;
    const auto previous = file.previous(*place);
    ASSERT_TRUE(previous);
    place = *previous;
  }
  EXPECT_FALSE(place);
}

TEST(FileLines, EveryLineByEveryWayAgainstThePlainSplit) {
  for (const Content& content : contents()) {
    const auto lines = plain_split(content.bytes);
    for (const Layout& layout : layouts()) {
      // A read a byte at a time over 300 KB is slow and finds nothing that blocks of 2 miss.
      if (layout.layout.block == 1 && content.bytes.size() > 100'000) continue;
      SCOPED_TRACE(std::string(content.name) + ", " + layout.name);
      auto file = FileLines::open(memory_file(content.bytes), layout.layout);
      ASSERT_TRUE(file);
      EXPECT_EQ(file->size(), content.bytes.size());
      // Walking forward knows numbers from the first line; the last line's number comes once
      // the whole file is counted.
      expect_walks(*file, lines);
      auto last = file->last();
      ASSERT_TRUE(last);
      if (!lines.empty()) {
        EXPECT_EQ((*last)->number, std::nullopt);
      }

      WorkOptions work{layout.threads};
      const auto count = file->count_lines(work);
      ASSERT_TRUE(count);
      EXPECT_EQ(*count, lines.size());
      EXPECT_EQ(file->line_count(), lines.size());
      EXPECT_EQ(file->indexed_end(), content.bytes.size());
      last = file->last();
      ASSERT_TRUE(last);
      if (!lines.empty()) {
        EXPECT_EQ((*last)->number, lines.size() - 1);
      }

      for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto line = file->line(i, work);
        ASSERT_TRUE(line);
        ASSERT_TRUE(*line) << i;
        EXPECT_EQ((*line)->start, lines[i].start) << i;
        const auto numbered = file->numbered({lines[i].start, std::nullopt});
        ASSERT_TRUE(numbered);
        EXPECT_EQ(numbered->number, i);
      }
      const auto past = file->line(lines.size(), work);
      ASSERT_TRUE(past);
      EXPECT_FALSE(*past);
    }
  }
}

TEST(FileLines, LineNumbersIndexOnlyAsFarAsAsked) {
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    const std::string bytes = mixed_lines(3000, 3);
    const auto lines = plain_split(bytes);
    auto file = FileLines::open(memory_file(bytes), layout.layout);
    ASSERT_TRUE(file);
    for (const std::size_t number :
         {std::size_t{1}, std::size_t{700}, std::size_t{701}, lines.size() - 1, std::size_t{5}}) {
      SCOPED_TRACE(number);
      const auto line = file->line(number, {layout.threads});
      ASSERT_TRUE(line);
      ASSERT_TRUE(*line);
      EXPECT_EQ((*line)->start, lines[number].start);
      EXPECT_EQ((*line)->number, number);
      const auto text = file->read((*line)->start);
      ASSERT_TRUE(text);
      EXPECT_EQ(text->text, lines[number].text);
    }
  }
  // From the first line a few lines on, the index stays short of the end.
  const std::string bytes = mixed_lines(500'000, 4);
  auto file = FileLines::open(memory_file(bytes));
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->line(10));
  EXPECT_LT(file->indexed_end(), bytes.size());
  EXPECT_EQ(file->line_count(), std::nullopt);
  // A number past the end indexes the whole file and finds nothing.
  const auto past = file->line(UINT64_MAX);
  ASSERT_TRUE(past);
  EXPECT_FALSE(*past);
  EXPECT_EQ(file->line_count(), plain_split(bytes).size());
}

TEST(FileLines, TheLineHoldingAnyOffset) {
  const std::string bytes = "ab\n\ncd\r\nefg";
  const auto lines = plain_split(bytes);
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    auto file = FileLines::open(memory_file(bytes), layout.layout);
    ASSERT_TRUE(file);
    std::size_t line = 0;
    for (std::uint64_t offset = 0; offset < bytes.size(); ++offset) {
      while (line + 1 < lines.size() && lines[line + 1].start <= offset) ++line;
      const auto start = file->start_of_line_at(offset);
      ASSERT_TRUE(start);
      EXPECT_EQ(*start, lines[line].start) << offset;
    }
  }
}

TEST(FileLines, NotARegularFileAndReadingPastTheEndAreErrors) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  Descriptor write_end(pipe_ends[1]);
  const auto pipe = FileLines::open(Descriptor(pipe_ends[0]));
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().kind, ErrorKind::InvalidInput);

  auto file = FileLines::open(memory_file("abc\n"));
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->read(4));
  EXPECT_EQ(file->read(1)->text, "bc");
}

TEST(FileLines, AFileThatGrowsIsReadOnAndItsIndexKept) {
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    auto made = memory_file("abc");
    Descriptor writer = same_file(made);
    auto file = FileLines::open(std::move(made), layout.layout);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->count_lines({layout.threads}), 1u);
    EXPECT_EQ(file->read(0)->text, "abc");

    // Unseen until refreshed; then the last line goes on and new ones follow.
    ASSERT_TRUE(write_all(writer.get(), "def\r\nghi\n"));
    EXPECT_EQ(file->read(0)->text, "abc");
    EXPECT_EQ(file->refresh(), FileChange::Grew);
    EXPECT_EQ(file->line_count(), std::nullopt);
    EXPECT_EQ(file->read(0)->text, "abcdef");
    EXPECT_EQ(file->count_lines({layout.threads}), 2u);
    EXPECT_EQ(file->refresh(), FileChange::None);

    std::string more;
    for (int i = 0; i < 200; ++i) more += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(write_all(writer.get(), more));
    EXPECT_EQ(file->refresh(), FileChange::Grew);
    const std::string all = "abcdef\r\nghi\n" + more;
    const auto lines = plain_split(all);
    EXPECT_EQ(file->count_lines({layout.threads}), lines.size());
    expect_walks(*file, lines);
    const auto line = file->line(150);
    ASSERT_TRUE(line && *line);
    EXPECT_EQ(file->read((*line)->start)->text, "line 148");
  }
}

TEST(FileLines, AFileThatShrinksIsSaidToAndReadAgain) {
  for (const Layout& layout : layouts()) {
    SCOPED_TRACE(layout.name);
    const std::string bytes = mixed_lines(400, 5);
    auto made = memory_file(bytes);
    Descriptor writer = same_file(made);
    auto file = FileLines::open(std::move(made), layout.layout);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->count_lines({layout.threads}));

    // Before the refresh, what is gone reads as the end: every walk still ends.
    ASSERT_EQ(::ftruncate(writer.get(), 100), 0);
    std::optional<LinePlace> place = file->first();
    for (int steps = 0; place && steps < 1000; ++steps) {
      if (!file->read(place->start)) break;
      const auto next = file->next(*place);
      if (!next) break;
      place = *next;
    }
    EXPECT_FALSE(place && file->next(*place) && *file->next(*place));
    (void)file->line(390);
    (void)file->last();

    EXPECT_EQ(file->refresh(), FileChange::Truncated);
    EXPECT_EQ(file->size(), 100u);
    EXPECT_EQ(file->indexed_end(), 0u);
    EXPECT_EQ(file->line_count(), std::nullopt);
    const auto lines = plain_split(std::string_view(bytes).substr(0, 100));
    EXPECT_EQ(file->count_lines({layout.threads}), lines.size());
    expect_walks(*file, lines);

    ASSERT_EQ(::ftruncate(writer.get(), 0), 0);
    EXPECT_EQ(file->refresh(), FileChange::Truncated);
    EXPECT_EQ(file->line_count(), 0u);
    EXPECT_EQ(file->first(), std::nullopt);
  }
}

TEST(FileLines, AStoppedCountKeepsWhatItCountedAndGoesOnLater) {
  const std::string bytes = mixed_lines(20'000, 6);
  const auto lines = plain_split(bytes);
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    auto file = FileLines::open(memory_file(bytes), {64, 4096, 4, 8192, 1});
    ASSERT_TRUE(file);
    int asked = 0;
    WorkStop stop = [&asked] { return ++asked > 3; };
    std::uint64_t last_done = 0;
    int reports = 0;
    WorkProgress progress = [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_GE(done, last_done);
      EXPECT_LE(done, total);
      EXPECT_EQ(total, bytes.size());
      last_done = done;
      ++reports;
    };
    const auto stopped = file->count_lines({threads, &stop, &progress});
    // Only the calling thread asks the stop: helpers may count everything before it has been
    // asked enough; one thread alone always stops.
    if (threads == 1) {
      ASSERT_FALSE(stopped);
    }
    if (!stopped) {
      EXPECT_EQ(stopped.error().kind, ErrorKind::Interrupted);
      EXPECT_LT(file->indexed_end(), bytes.size());
      EXPECT_EQ(file->line_count(), std::nullopt);
    }
    const auto line = file->line(20, {threads, &stop});
    if (line) {
      EXPECT_EQ((*line)->start, lines[20].start);
    }

    EXPECT_EQ(file->count_lines({threads}), lines.size());
    for (const std::size_t i : {std::size_t{0}, std::size_t{1234}, lines.size() - 1}) {
      EXPECT_EQ(file->line(i).value()->start, lines[i].start);
    }
  }
}

TEST(FileLines, ProgressIsToldOnTheCallingThreadAsTheCountGoes) {
  const std::string bytes = mixed_lines(400'000, 7);  // about 9 MB
  auto file = FileLines::open(memory_file(bytes), {.task_bytes = 1 << 20});
  ASSERT_TRUE(file);
  const auto caller = std::this_thread::get_id();
  std::vector<std::uint64_t> told;
  WorkProgress progress = [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_TRUE(std::this_thread::get_id() == caller);
    EXPECT_EQ(total, bytes.size());
    told.push_back(done);
  };
  EXPECT_EQ(file->count_lines({4, nullptr, &progress}), plain_split(bytes).size());
  ASSERT_FALSE(told.empty());
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_LE(told.back(), bytes.size());
}

}  // namespace
}  // namespace scrivel
