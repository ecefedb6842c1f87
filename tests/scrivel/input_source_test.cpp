// SPDX-License-Identifier: MIT
// An input read a slice at a time: whole lines out of reads that cut them anywhere, a read's
// lines handed out a slice at a time, the last line without its line feed, a regular file grown
// and truncated at its end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "input_source.hpp"
#include "scrivel/lines.hpp"

namespace scrivel_program {
namespace {

// The lines of every slice until the source says it has ended (for now).
std::vector<std::string> read_to_end(InputSource& source) {
  std::vector<std::string> lines;
  for (;;) {
    const InputSource::Slice slice = source.read();
    scrivel::for_each_line(slice.text, [&](std::string_view line) { lines.emplace_back(line); });
    if (slice.ended || slice.failure) return lines;
  }
}

TEST(InputSource, ReadsCutLinesAnywhereComeOutWhole) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Standard input is what the source reads as "-": the pipe's end for the test's run.
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_EQ(::dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
  auto source = InputSource::open("-");
  ASSERT_EQ(::dup2(saved, STDIN_FILENO), STDIN_FILENO);
  ::close(saved);
  ::close(ends[0]);
  ASSERT_TRUE(source.has_value());
  EXPECT_FALSE(source->regular());

  const std::string text =
      "ab"
      "c\r\nde"
      "f\n" +
      std::string(100000, 'x') + "\nlast";
  std::vector<std::string> lines;
  const auto write_piece = [fd = ends[1]](std::string_view piece) {
    return ::write(fd, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size());
  };
  // Two pieces that end within lines, each read before the next comes.
  for (const std::string_view piece :
       {std::string_view(text).substr(0, 2), std::string_view(text).substr(2, 4)}) {
    ASSERT_TRUE(write_piece(piece));
    const InputSource::Slice slice = source->read();
    EXPECT_FALSE(slice.ended);
    scrivel::for_each_line(slice.text, [&](std::string_view line) { lines.emplace_back(line); });
  }
  // The rest, more than a pipe holds, from a thread of its own while the source reads it.
  std::thread writer([&] {
    EXPECT_TRUE(write_piece(std::string_view(text).substr(6)));
    ::close(ends[1]);
  });
  for (std::string& line : read_to_end(*source)) lines.push_back(std::move(line));
  writer.join();
  EXPECT_EQ(lines, (std::vector<std::string>{"abc", "def", std::string(100000, 'x'), "last"}));
  EXPECT_FALSE(source->is_open());
  EXPECT_EQ(source->bytes_read(), text.size());
}

// One read brings more lines than a slice hands out: they come a slice at a time, each of whole
// lines and no longer than a slice but for its last line, with no further read between.
TEST(InputSource, AReadIsHandedOutASliceAtATime) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("input-slices-" + std::to_string(::getpid()));
  std::string text;
  for (int i = 0; text.size() < kInputRead; ++i) {
    text += std::string(static_cast<std::size_t>(i % 300), 'a' + static_cast<char>(i % 26)) + "\n";
  }
  std::ofstream(file, std::ios::binary) << text;
  auto source = InputSource::open(file.string());
  ASSERT_TRUE(source.has_value());
  std::string handed;
  std::size_t slices = 0;
  for (;;) {
    const std::uint64_t read_before = source->bytes_read();
    const bool held = source->holding();
    const InputSource::Slice slice = source->read();
    if (held) {
      EXPECT_EQ(source->bytes_read(), read_before) << "a held slice reads nothing";
    }
    if (slice.ended) break;
    ++slices;
    ASSERT_TRUE(slice.text.ends_with('\n'));
    const std::size_t last_line = slice.text.rfind('\n', slice.text.size() - 2) + 1;
    EXPECT_LT(last_line, kInputSlice);
    handed += slice.text;
  }
  EXPECT_EQ(handed, text);
  EXPECT_GE(slices, kInputRead / kInputSlice);
  EXPECT_FALSE(source->holding());
  std::filesystem::remove(file);
}

TEST(InputSource, ARegularFileGrownOrTruncatedAtItsEnd) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("scrivel-input-" + std::to_string(::getpid())))
          .string();
  std::ofstream(path, std::ios::binary) << "one\ntwo\n";
  auto source = InputSource::open(path);
  ASSERT_TRUE(source.has_value());
  EXPECT_TRUE(source->regular());
  EXPECT_EQ(source->size(), 8u);
  EXPECT_EQ(read_to_end(*source), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(source->is_open());
  EXPECT_FALSE(source->reading());
  EXPECT_EQ(source->look_again(), InputSource::Change::None);

  std::ofstream(path, std::ios::binary | std::ios::app) << "three\n";
  EXPECT_EQ(source->look_again(), InputSource::Change::Grown);
  EXPECT_EQ(read_to_end(*source), (std::vector<std::string>{"three"}));

  std::ofstream(path, std::ios::binary | std::ios::trunc) << "new\n";
  EXPECT_EQ(source->look_again(), InputSource::Change::Truncated);
  EXPECT_EQ(read_to_end(*source), (std::vector<std::string>{"new"}));
  std::remove(path.c_str());
}

TEST(InputSource, ALineLongerThanTheMostKeptShowsItsStartAndDropsItsRest) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("scrivel-long-" + std::to_string(::getpid())))
          .string();
  const std::string most(kLongestLine, 'x');
  // U+20AC (three bytes) across the cut: the kept part ends before it.
  const std::string across = std::string(kLongestLine - 1, 'x') + "\xE2\x82\xAC" + "tail";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"exactly the most", most + "\nnext\n", {most, "next"}},
      {"one byte more", most + "y\nnext\n", {most, "next"}},
      {"five times the most",
       most + std::string(4 * kLongestLine, 'y') + "\nnext\n",
       {most, "next"}},
      {"a character across the cut", across + "\n", {std::string(kLongestLine - 1, 'x')}},
      {"no end at all", std::string(3 * kLongestLine, 'z'), {std::string(kLongestLine, 'z')}},
      {"two long lines", most + "a\n" + most + "b\nlast", {most, most, "last"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    auto source = InputSource::open(path);
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(read_to_end(*source), c.lines);
    EXPECT_EQ(source->bytes_read(), c.text.size());
  }
  std::remove(path.c_str());
}

TEST(InputSource, ADirectoryIsRefused) {
  const auto source = InputSource::open(std::filesystem::temp_directory_path().string());
  ASSERT_FALSE(source.has_value());
  EXPECT_EQ(source.error().os_error, std::errc::is_a_directory);
}

}  // namespace
}  // namespace scrivel_program
