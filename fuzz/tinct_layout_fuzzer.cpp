// SPDX-License-Identifier: MIT
// Fuzz target for tinct from file bytes to output rows: any content and file name, any width
// from 1 to 300, every style and wrap mode, with and without colour. Each row must be valid
// UTF-8, hold no control byte but tinct's own SGR sequences, end with colour reset, and fit the
// width when wrapping; and the map of the rows has a record for each, numbering the rows of each
// printed line as its gutter does, in order.
#include <fuzzer/FuzzedDataProvider.h>
#include <utf8proc.h>

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_printer.hpp"
#include "highlight_file.hpp"
#include "options.hpp"
#include "output.hpp"
#include "scrivel/lines.hpp"
#include "text.hpp"
#include "theme_styles.hpp"

namespace {

namespace ksh = KSyntaxHighlighting;

void check(bool condition) {
  if (!condition) std::abort();
}

// Loaded once: reading the syntax definitions takes far longer than one input.
struct Highlighting {
  ksh::Repository repository;
  ksh::Theme theme = repository.defaultTheme(ksh::Repository::DarkTheme);
  std::array<ksh::Definition, 4> languages = {
      ksh::Definition{}, repository.definitionForName("C++"),
      repository.definitionForName("Markdown"), repository.definitionForName("Python")};
};

const Highlighting& highlighting() {
  static const Highlighting instance;
  return instance;
}

// The length of the SGR sequence at the start of `row`, or 0 when it is some other sequence.
std::size_t sgr_length(std::string_view row) {
  if (!row.starts_with("\x1b[")) return 0;
  const auto end = row.find_first_not_of("0123456789;:", 2);
  return end != std::string_view::npos && row[end] == 'm' ? end + 1 : 0;
}

// Checks one row and gives its width in columns.
std::size_t checked_width(std::string_view row) {
  std::size_t width = 0;
  bool coloured = false;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b') {
      const std::size_t length = sgr_length(row.substr(i));
      check(length != 0);
      coloured = true;
      i += length;
      continue;
    }
    utf8proc_int32_t c = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(row.data() + i),
                                    static_cast<utf8proc_ssize_t>(row.size() - i), &c);
    check(n > 0);                                   // valid UTF-8
    check(c >= 0x20 && !(c >= 0x7F && c <= 0x9F));  // no C0, DEL or C1 control
    width += static_cast<std::size_t>(std::max(0, utf8proc_charwidth(c)));
    i += static_cast<std::size_t>(n);
  }
  // No colour may run on into the row after this one.
  check(!coloured || row.ends_with("\x1b[0m") || row.ends_with("\x1b[m"));
  return width;
}

// Without its SGR sequences.
std::string plain(std::string_view row) {
  std::string out;
  for (std::size_t i = 0; i < row.size();) {
    const std::size_t length = sgr_length(row.substr(i));
    if (length != 0) {
      i += length;
    } else {
      out += row[i++];
    }
  }
  return out;
}

std::uint64_t number_in(std::string_view digits) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  check(error == std::errc{} && end == digits.data() + digits.size() && !digits.empty());
  return value;
}

// Holds the map of `rows` against them: a record "LINE COLUMN" a row; a row of a line shows
// the line's number in a gutter that ends at COLUMN on its first row and blanks on the others;
// and the lines are those of the ranges that the text has, in order.
void check_map(const std::vector<std::string_view>& rows, std::string_view map,
               const tinct::Options& options, std::uint64_t lines) {
  const auto records = scrivel::split_lines(map);
  check(records.size() == rows.size() && (map.empty() || map.back() == '\n'));
  std::vector<std::uint64_t> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto space = records[i].find(' ');
    check(space != std::string_view::npos);
    const std::uint64_t line = number_in(records[i].substr(0, space));
    const std::uint64_t column = number_in(records[i].substr(space + 1));
    if (line == 0) {
      check(column == 0);
      continue;
    }
    const bool first = seen.empty() || seen.back() != line;
    if (first) {
      check(seen.empty() || line > seen.back());
      seen.push_back(line);
    }
    if (column == 0) continue;  // no gutter: numbers off, or no room for them
    check(options.style.numbers);
    const std::string separator = options.style.grid ? " │ " : " ";
    check(column > (options.style.grid ? 3u : 1u));
    const std::size_t field = column - (options.style.grid ? 3 : 1);
    const std::string number = first ? std::to_string(line) : "";
    check(number.size() <= field);
    check(plain(rows[i]).starts_with(std::string(field - number.size(), ' ') + number + separator));
  }
  std::vector<std::uint64_t> expected;
  for (std::uint64_t line = 1; line <= lines; ++line) {
    const bool printed =
        options.ranges.empty() ||
        std::any_of(options.ranges.begin(), options.ranges.end(),
                    [&](const auto& r) { return r.first <= line && line <= r.last; });
    if (printed) expected.push_back(line);
  }
  check(seen == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  tinct::Options options;
  options.style = {.numbers = input.ConsumeBool(),
                   .grid = input.ConsumeBool(),
                   .header = input.ConsumeBool(),
                   .snip = input.ConsumeBool()};
  options.wrap = input.ConsumeBool();
  options.tab_width = input.ConsumeIntegralInRange(1u, 16u);
  if (input.ConsumeBool()) {
    const auto first = input.ConsumeIntegralInRange<std::uint64_t>(1, 8);
    options.ranges = {{1, first},
                      {first + input.ConsumeIntegralInRange<std::uint64_t>(0, 4), UINT64_MAX}};
  }
  const auto width = input.ConsumeIntegralInRange<std::uint16_t>(1, 300);
  const auto colour = input.ConsumeIntegralInRange(0, 2);  // none, 256 colours, 24-bit
  const auto& language = highlighting().languages[input.ConsumeIntegralInRange(0, 3)];
  const std::string name = input.ConsumeRandomLengthString(40);
  const tinct::Text text = tinct::decode_text(input.ConsumeRemainingBytesAsString());

  std::optional<tinct::FileRuns> runs;
  tinct::Styles styles = tinct::no_styles();
  if (colour != 0) {
    styles = tinct::theme_styles(
        language, highlighting().theme,
        colour == 1 ? tinct::ColorDepth::Palette256 : tinct::ColorDepth::TrueColor);
    runs = tinct::highlight_file(language, text, UINT64_MAX, 1);
  }
  tinct::Output output;
  output.fd = -1;        // inputs are far too small to make it write
  output.map.on = true;  // and the map's records stay with it
  const tinct::PrintJob job{.name = name,
                            .text = &text,
                            .options = &options,
                            .width = width,
                            .styles = &styles,
                            .runs = runs ? &*runs : nullptr};
  check(tinct::print_file(job, output).has_value());

  const auto rows = scrivel::split_lines(output.buffer);
  for (const auto row : rows) {
    const std::size_t columns = checked_width(row);
    if (options.wrap) check(columns <= width);
  }
  // The viewer takes three rows for its header and one for its footer.
  if (options.style.header && options.style.grid) check(rows.size() >= 4);
  check_map(rows, output.map.records, options, text.lines());
  return 0;
}
