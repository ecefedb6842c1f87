// SPDX-License-Identifier: MIT
// The README's sample screens are what the viewer paints: each sample names a file and a
// terminal size, and the viewer, run on that file in a pty of that size, shows that text.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "pty.hpp"
#include "screen.hpp"

namespace scrivel::testing {
namespace {

struct Sample {
  std::string file;
  int columns = 0;
  int rows = 0;
  std::vector<std::string> screen;  // the ```text block that follows, one line a row
};

// The size of a sample, "80-by-18", as columns and rows; nothing for any other word.
std::optional<std::pair<int, int>> sample_size(std::string_view word) {
  const auto by = word.find("-by-");
  if (by == std::string_view::npos) return std::nullopt;
  int columns = 0, rows = 0;
  const auto [columns_end, columns_error] = std::from_chars(word.data(), word.data() + by, columns);
  const auto [rows_end, rows_error] =
      std::from_chars(word.data() + by + 4, word.data() + word.size(), rows);
  if (columns_error != std::errc() || rows_error != std::errc() ||
      columns_end != word.data() + by || rows_end != word.data() + word.size()) {
    return std::nullopt;
  }
  return std::pair{columns, rows};
}

// Every "`tinct-scrivel FILE` in an COLUMNS-by-ROWS terminal" of the README, with its block.
std::vector<Sample> readme_samples() {
  std::ifstream in(SOURCE_DIR "/README.md");
  std::stringstream read;
  read << in.rdbuf();
  const std::string readme = read.str();
  constexpr std::string_view kCommand = "`tinct-scrivel ";
  std::vector<Sample> samples;
  for (auto at = readme.find(kCommand); at != std::string::npos; at = readme.find(kCommand, at)) {
    at += kCommand.size();
    const auto name_end = readme.find('`', at);
    if (name_end == std::string::npos) break;
    // The words after it, across line breaks: "in an 80-by-18 terminal".
    std::istringstream words(readme.substr(name_end + 1, 80));
    std::string in_word, an, size, terminal;
    words >> in_word >> an >> size >> terminal;
    const auto columns_rows = sample_size(size);
    if (in_word != "in" || an != "an" || !columns_rows || !terminal.starts_with("terminal")) {
      continue;
    }
    Sample sample{readme.substr(at, name_end - at), columns_rows->first, columns_rows->second, {}};
    const auto open = readme.find("```text\n", name_end);
    const auto close = readme.find("\n```\n", open);
    if (open == std::string::npos || close == std::string::npos) break;
    std::istringstream block(readme.substr(open + 8, close - open - 8));
    for (std::string line; std::getline(block, line);) sample.screen.push_back(line);
    samples.push_back(std::move(sample));
  }
  return samples;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

TEST(Readme, SampleScreensAreWhatTheViewerPaints) {
  const auto samples = readme_samples();
  ASSERT_FALSE(samples.empty()) << "README.md shows no sample screen";
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.file);
    PtyOptions options;
    options.rows = static_cast<std::uint16_t>(sample.rows);
    options.columns = static_cast<std::uint16_t>(sample.columns);
    options.env = {"PATH=" BIN_DIR ":/usr/bin:/bin",
                   "TERM=xterm-256color",
                   "TINCT_CACHE=off",
                   "TINCT_THEME",
                   "COLORTERM",
                   "NO_COLOR",
                   "COLUMNS",
                   "LINES"};
    options.working_directory = SOURCE_DIR;
    PtyProcess viewer({BIN_DIR "/tinct-scrivel", sample.file}, options);

    std::vector<std::string> expected = sample.screen;
    expected.resize(static_cast<std::size_t>(sample.rows));
    const auto painted = [&](std::string_view out) {
      VtermScreen screen(sample.rows, sample.columns);
      screen.feed(out);
      return screen.rows();
    };
    viewer.read_until([&](std::string_view out) { return painted(out) == expected; });
    EXPECT_EQ(joined(painted(viewer.output())), joined(expected));
    EXPECT_EQ(sample.screen.size(), static_cast<std::size_t>(sample.rows))
        << "the README's block should show every row";
    viewer.send("q");
    EXPECT_EQ(viewer.wait_exit(), exited_with(0));
  }
}

}  // namespace
}  // namespace scrivel::testing
