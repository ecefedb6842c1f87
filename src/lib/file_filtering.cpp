// SPDX-License-Identifier: MIT
// The filter's pass on the loop's thread: the screen drawn once its page is found, the progress
// row after a moment, the reader's stop.
#include "file_filtering.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "block_cache.hpp"
#include "file_actions.hpp"
#include "file_screen.hpp"
#include "screen.hpp"

namespace scrivel {
namespace {

using Clock = std::chrono::steady_clock;

// A pass shorter than this shows no progress.
constexpr std::chrono::milliseconds kProgressAfter{100};
constexpr std::chrono::milliseconds kProgressEvery{100};

// The start of the file's last line when no line feed ends it.
Result<std::optional<std::uint64_t>> unterminated_last_line(FileLines& lines) {
  if (lines.size() == 0) return std::nullopt;
  std::array<char, 1> last{};
  const auto read = read_at(lines.fd(), lines.size() - 1, last);
  if (!read) return fail(read.error());
  if (*read == 1 && last[0] == '\n') return std::nullopt;
  const auto start = lines.start_of_line_at(lines.size() - 1);
  if (!start) return fail(start.error());
  return *start;
}

// The lines a filter shows read one at a time, each from a small window of the file read at its
// start, or from the window before when that holds it whole: lines shown far apart cost a small
// read each, not the blocks between them. A line is read up to kLongestShown bytes.
class ShownLineReader {
 public:
  ShownLineReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  // The text of the line that starts at `start`, without its line feed and one carriage return
  // before that; valid until the next call.
  Result<std::string_view> line(std::uint64_t start) {
    if (start >= window_start_ && start < window_start_ + window_.size()) {
      const std::string_view rest = std::string_view(window_).substr(start - window_start_);
      if (const auto feed = rest.find('\n'); feed != std::string_view::npos) {
        return without_carriage_return(rest.substr(0, feed));
      }
    }
    window_start_ = start;
    window_.clear();
    for (;;) {
      const std::size_t held = window_.size();
      const auto more = static_cast<std::size_t>(
          std::min<std::uint64_t>(std::max(kWindow, held), size_ - std::min(size_, start + held)));
      if (more == 0) return without_carriage_return(window_);
      window_.resize(held + more);
      const auto read = read_at(fd_, start + held, {window_.data() + held, more});
      if (!read) return fail(read.error());
      window_.resize(held + *read);
      if (*read == 0) return without_carriage_return(window_);
      const std::string_view text(window_);
      if (const auto feed = text.find('\n', held); feed != std::string_view::npos) {
        return without_carriage_return(text.substr(0, feed));
      }
      if (text.size() >= kLongestShown) return text.substr(0, kLongestShown);
    }
  }

 private:
  static constexpr std::size_t kWindow = 16u << 10;
  static std::string_view without_carriage_return(std::string_view text) {
    if (text.ends_with('\r')) text.remove_suffix(1);
    return text;
  }

  int fd_;
  std::uint64_t size_;
  std::string window_;
  std::uint64_t window_start_ = 0;
};

std::string describe(const Error& error) {
  return error.is_os_error() ? error.os_error.message() : error.message;
}

}  // namespace

void place_filtered_top(PagerHandle& handle, detail::PagerState& state, Terminal& terminal) {
  FileView& view = *state.file;
  if (!view.filter || !view.filter->pending_top) return;
  FileFilter& filter = *view.filter;
  const std::size_t at = filter.first_from(*filter.pending_top);
  if (at < filter.count()) {
    filter.pending_top.reset();
    note_file_top(handle, state, FileRow{LinePlace{filter[at], std::nullopt}, 0});
    return;
  }
  if (!filter.complete(view.lines().size())) return;
  filter.pending_top.reset();
  // A filter that shows nothing leaves the top where it was, for the file without it.
  if (filter.count() == 0) return;
  const auto size = terminal.size();
  if (!size) return;
  const auto last =
      view.last_page(page_height(size->rows, handle), file_layout(state, size->columns));
  if (last) note_file_top(handle, state, *last);
}

Result<std::optional<std::uint64_t>> next_shown_match(FileView& view, const Pattern& pattern,
                                                      std::uint64_t start, bool backward,
                                                      SearchStop& stop, bool& wrapped) {
  const FileFilter& filter = *view.filter;
  const std::size_t count = filter.count();
  const std::size_t after = filter.first_from(start + 1);
  const std::size_t from = filter.first_from(start);
  std::string scratch;
  ShownLineReader reader(view.lines().fd(), view.lines().size());
  std::size_t looked = 0;
  for (std::size_t step = 0; step < count; ++step) {
    // Forward: the lines after the top, then from the first on; backward the other way.
    std::size_t index = 0;
    if (!backward) {
      index = (after + step) % count;
      wrapped = wrapped || after + step >= count;
    } else {
      index = (from + count - 1 - step) % count;
      wrapped = wrapped || step >= from;
    }
    if (++looked % 8 == 0 && stop && stop()) {
      return fail(Error::of_kind(ErrorKind::Interrupted, "stopped"));
    }
    const std::uint64_t line = filter[index];
    const auto text = reader.line(line);
    if (!text) return fail(text.error());
    const std::string_view matched = view.searched_as ? view.searched_as(*text, scratch) : *text;
    if (pattern.matches(matched)) return line;
  }
  return std::nullopt;
}

Result<LinesCounted> count_shown_matches(FileView& view, const Pattern& pattern, std::size_t from,
                                         std::size_t to, std::uint64_t top) {
  const FileFilter& filter = *view.filter;
  ShownLineReader reader(view.lines().fd(), view.lines().size());
  std::string scratch;
  LinesCounted counted;
  for (std::size_t index = from; index < std::min(to, filter.count()); ++index) {
    const std::uint64_t line = filter[index];
    const auto text = reader.line(line);
    if (!text) return fail(text.error());
    const std::string_view matched = view.searched_as ? view.searched_as(*text, scratch) : *text;
    if (!pattern.matches(matched)) continue;
    ++counted.lines;
    if (line < top) ++counted.before;
  }
  return counted;
}

Status bring_filter_up_to_date(Run& run, bool look_again) {
  detail::PagerState& state = run.state;
  if (!state.file || !state.file->filter) return {};
  if (look_again) {
    if (auto looked = look_at_file_size(run.handle, state); !looked) {
      state.bottom.message = "Reading failed: " + describe(looked.error());
    }
  }
  FileView& view = *state.file;
  FileFilter& filter = *view.filter;
  FileLines& lines = view.lines();
  if (filter.complete(lines.size())) {
    place_filtered_top(run.handle, state, run.terminal);
    return {};
  }
  const auto unterminated = unterminated_last_line(lines);
  if (!unterminated) {
    state.bottom.message = "Reading failed: " + describe(unterminated.error());
    return {};
  }

  // A new filter's first page is drawn as soon as it is found; a pass over lines that came
  // later leaves the screen as it is until the pass ends.
  const bool first_pass = filter.percent(lines.size()) == 0 && filter.count() == 0;
  bool page_drawn = !first_pass;
  const auto size = run.terminal.size();
  if (!size) return fail(size.error());
  const std::uint16_t page = page_height(size->rows, run.handle);
  Status drawing;
  std::size_t seen = filter.count();
  auto next_progress = Clock::now() + kProgressAfter;
  const auto told = [&] {
    if (!drawing) return;
    if (filter.count() != seen) {
      seen = filter.count();
      place_filtered_top(run.handle, state, run.terminal);
      if (run.screen_open && !page_drawn && !filter.pending_top &&
          seen - filter.first_from(view.top().line.start) >= page) {
        drawing = draw_screen(run.handle, run.terminal, state.screen, *size);
        page_drawn = true;
        return;
      }
    }
    if (!run.screen_open || Clock::now() < next_progress) return;
    next_progress = Clock::now() + kProgressEvery;
    state.bottom.progress = fmt::format("Filtering: {}%", filter.percent(lines.size()));
    drawing = draw_bottom_row(run.handle, run.terminal, state.screen);
    state.bottom.progress.clear();
  };
  WorkStop stop = run.search_stop();
  const Status passed = filter.pass(lines.fd(), lines.size(), *unterminated, view.searched_as,
                                    {.stop = &stop}, std::function<void()>(told));
  place_filtered_top(run.handle, state, run.terminal);
  if (!passed) {
    state.bottom.message = passed.error().kind == ErrorKind::Interrupted
                               ? "Filter stopped"
                               : "Reading failed: " + describe(passed.error());
  }
  return drawing;
}

}  // namespace scrivel
