// SPDX-License-Identifier: MIT
// The members of the handle (the content, header and footer, the terminal's size, the search)
// and of the pager (its callback slots, its options, and `run`, which takes the terminal for the
// loop and makes sure it is given back).
#include "scrivel/pager.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>

#include "bottom_row.hpp"
#include "content_lines.hpp"
#include "fatal.hpp"
#include "file_actions.hpp"
#include "line_cut.hpp"
#include "line_text.hpp"
#include "loop.hpp"
#include "pager_state.hpp"
#include "places.hpp"
#include "run.hpp"
#include "screen.hpp"
#include "scrivel/line_split.hpp"
#include "search.hpp"
#include "streams.hpp"

namespace scrivel {
namespace {

// Whether a run has the terminal. The modes a run changes and the signal handlers it installs
// are the process's, so a second run, from a callback or another thread, would take them from
// under the first: it is refused.
std::atomic<bool> run_in_progress{false};

// Each line is copied into a string of its own, so the header and footer don't depend on the
// host's text staying alive.
std::vector<std::string> owned_lines(std::string_view text) {
  std::vector<std::string> lines;
  for_each_line(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace

void PagerHandle::clear_buffer() {
  buffer.clear();
  if (state_) state_->lines.clear();
  scroll = 0;
}

void PagerHandle::append(std::string_view line) {
  buffer.append(line);
  if (state_ && state_->lines.on()) state_->lines.add(buffer.size() - 1, false, 0, false);
}

void PagerHandle::append_line(std::string_view row, std::uint16_t prefix) {
  buffer.append(row);
  detail::state_of(*this).lines.add(buffer.size() - 1, false, prefix, true);
}

void PagerHandle::append_continuation(std::string_view row, std::uint16_t prefix) {
  buffer.append(row);
  detail::state_of(*this).lines.add(buffer.size() - 1, true, prefix, true);
}

bool PagerHandle::in_lines() const {
  return state_ && content_of(*this).in_lines();
}

std::uint64_t PagerHandle::line_count() const {
  return state_ ? content_of(*this).line_count() : buffer.size();
}

Place PagerHandle::top_place() const {
  return place_of_row(content_of(*this), scroll);
}

void PagerHandle::set_top_place(Place place) {
  put_on_top(*this, place, terminal_of(*this));
}

void PagerHandle::set_header(std::string_view text) {
  header = owned_lines(text);
}

void PagerHandle::set_footer(std::string_view text) {
  footer = owned_lines(text);
}

std::uint16_t PagerHandle::terminal_width() const {
  return must(terminal_of(*this).size()).columns;
}

Result<TerminalSize> PagerHandle::terminal_size() const {
  return terminal_of(*this).size();
}

std::string_view PagerHandle::search_pattern() const {
  if (!state_ || !state_->search.marking || !state_->search.pattern) return {};
  return state_->search.pattern->text();
}

std::vector<SearchMatch> PagerHandle::search_matches(std::uint64_t first,
                                                     std::uint64_t count) const {
  // The rows are marked a slice at a time, so that asking for all of them holds the marks of
  // one slice only.
  constexpr std::uint64_t kSlice = 256;
  std::vector<SearchMatch> found;
  if (search_pattern().empty() || first >= buffer.size()) return found;
  const ContentLines content = content_of(*this);
  const std::uint64_t end = first + std::min(count, buffer.size() - first);
  std::vector<std::vector<Mark>> rows;
  TextScratch scratch;
  for (std::uint64_t from = first; from < end; from += rows.size()) {
    rows.resize(std::min(kSlice, end - from));
    marks_in_rows(content, from, *state_->search.pattern, scratch, rows);
    for (std::uint64_t k = 0; k < rows.size(); ++k) {
      for (const Mark& mark : rows[k]) found.push_back({from + k, mark.begin, mark.end});
    }
  }
  return found;
}

void PagerHandle::clear_search() {
  if (state_) scrivel::clear_search(*state_);
}

Result<std::uint16_t> PagerHandle::page_height() const {
  const auto size = terminal_size();
  if (!size) return fail(size.error());
  return scrivel::page_height(size->rows, *this);
}

bool PagerHandle::end_on_screen() const {
  const auto size = terminal_size();
  if (!size) return false;
  const std::uint16_t page = scrivel::page_height(size->rows, *this);
  detail::PagerState& state = detail::state_of(*this);
  if (state.file) {
    const auto on_page = file_end_on_page(state, page, size->columns);
    return on_page && *on_page;
  }
  return scroll + page >= buffer.size();
}

void PagerHandle::show_message(std::string_view text) {
  detail::state_of(*this).bottom.message = in_caret_notation(text);
}

void PagerHandle::nothing_changed() {
  detail::state_of(*this).nothing_changed = true;
}

bool PagerHandle::input_coming() const {
  return state_ && scrivel::input_coming(state_->streams);
}

Feed PagerHandle::new_feed() {
  return Feed(renew_feed(detail::state_of(*this).streams));
}

void PagerHandle::follow() {
  detail::state_of(*this).follow = Follow::On;
}

bool PagerHandle::following() const {
  return state_ && state_->follow == Follow::On;
}

Status PagerHandle::page_file(int fd, DisplayLine display) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail_errno();
  if (!S_ISREG(status.st_mode)) {
    return fail(Error::of_kind(ErrorKind::InvalidInput, "not a regular file"));
  }
  auto lines = FileLines::open(Descriptor(fd));
  if (!lines) return fail(lines.error());
  detail::PagerState& state = detail::state_of(*this);
  state.file.emplace(std::move(*lines), std::move(display));
  state.search.marks.forget();
  note_file_top(*this, state, {});
  return {};
}

Status PagerHandle::page_file_searched_as_shown(int fd, SharedDisplayLine display) {
  if (!display) return page_file(fd);
  if (auto paged = page_file(fd, DisplayLine(display)); !paged) return paged;
  detail::state_of(*this).file->searched_as = std::move(display);
  return {};
}

void PagerHandle::close_file() {
  if (!state_ || !state_->file) return;
  state_->file.reset();
  state_->search.marks.forget();
  scroll = 0;
}

bool PagerHandle::paging_file() const {
  return state_ && state_->file;
}

FilePlace PagerHandle::file_place() const {
  if (!paging_file()) return {};
  const FileRow& top = state_->file->top();
  return {top.line.start, top.offset};
}

void PagerHandle::set_file_place(FilePlace place) {
  if (!paging_file()) return;
  detail::PagerState& state = *state_;
  FileLines& lines = state.file->lines();
  if (lines.size() == 0) return;
  if (place.line_start >= lines.size()) {
    (void)file_to_last_page(*this, state, terminal_of(*this));
    return;
  }
  const auto start = lines.start_of_line_at(place.line_start);
  if (!start) return;
  note_file_top(*this, state, {{*start, std::nullopt}, place.offset});
  settle_file_top(*this, state, terminal_of(*this));
}

void PagerHandle::set_file_line(std::uint64_t line) {
  if (!paging_file()) return;
  detail::PagerState& state = *state_;
  const auto found = state.file->lines().line(line);
  if (!found) {
    const Error& error = found.error();
    state.bottom.message =
        "Reading failed: " + (error.is_os_error() ? error.os_error.message() : error.message);
    return;
  }
  if (!*found) {
    (void)file_to_last_page(*this, state, terminal_of(*this));
    return;
  }
  state.file->numbering_stopped = false;
  note_file_top(*this, state, {**found, 0});
}

void PagerHandle::set_wrap(bool wrap) {
  detail::PagerState& state = detail::state_of(*this);
  state.options.wrap = wrap;
  if (!state.file) return;
  // The new layout starts from the row on top now, as a host's own lines would.
  state.file->settled.reset();
  settle_file_top(*this, state, terminal_of(*this));
}

void PagerHandle::set_line_numbers(bool line_numbers) {
  detail::PagerState& state = detail::state_of(*this);
  state.options.line_numbers = line_numbers;
  if (!state.file) return;
  state.file->numbering_stopped = false;
  state.file->settled.reset();
  settle_file_top(*this, state, terminal_of(*this));
}

TimerId PagerHandle::run_after(std::chrono::milliseconds delay, LoopTask task) {
  return detail::state_of(*this).sources.add_timer(delay, false, std::move(task));
}

TimerId PagerHandle::run_every(std::chrono::milliseconds interval, LoopTask task) {
  return detail::state_of(*this).sources.add_timer(interval, true, std::move(task));
}

void PagerHandle::cancel(TimerId timer) {
  if (state_) state_->sources.cancel(timer);
}

WatchId PagerHandle::watch(int fd, LoopTask task) {
  return detail::state_of(*this).sources.add_watch(fd, std::move(task));
}

void PagerHandle::unwatch(WatchId watch) {
  if (state_) state_->sources.remove(watch);
}

PagerHandle::PagerHandle() noexcept = default;
PagerHandle::PagerHandle(PagerHandle&&) noexcept = default;
PagerHandle& PagerHandle::operator=(PagerHandle&&) noexcept = default;

// The lines go buffer first, then header, then footer. The fields keep the order hosts know them
// in, which a defaulted destructor would run backwards.
PagerHandle::~PagerHandle() {
  buffer = Lines();
  header.reset();
  footer.reset();
  state_.reset();
}

Pager::Pager(Terminal terminal) {
  detail::state_of(handle).terminal = std::move(terminal);
}

Pager& Pager::on_init(InitCallback callback) {
  on_init_ = std::move(callback);
  return *this;
}

Pager& Pager::on_refresh(RefreshCallback callback) {
  on_refresh_ = std::move(callback);
  return *this;
}

Pager& Pager::on_keypress(KeypressCallback callback) {
  on_keypress_ = std::move(callback);
  return *this;
}

Pager& Pager::set_options(PagerOptions options) {
  detail::state_of(handle).options = std::move(options);
  return *this;
}

Pager& Pager::on_view_change(ViewChangeCallback callback) {
  on_view_change_ = std::move(callback);
  return *this;
}

Pager& Pager::on_progress(ProgressCallback callback) {
  on_progress_ = std::move(callback);
  return *this;
}

Feed Pager::feed() {
  Streams& streams = detail::state_of(handle).streams;
  if (!streams.feed || streams.feed->queue.closed()) {
    streams.feed = std::make_shared<detail::FeedChannel>();
  }
  return Feed(streams.feed);
}

Pager& Pager::read_from(int fd) {
  detail::state_of(handle).streams.descriptor.emplace(fd);
  return *this;
}

bool Pager::run() {
  // Refused without a word: standard error is most often the terminal the running pager draws
  // on, and a report would land in the middle of its screen. The result says it failed.
  if (run_in_progress.exchange(true)) return true;
  struct Running {
    ~Running() { run_in_progress.store(false); }
  } running;

  // Whichever way run is left, the sources of content are closed, so that producers learn the
  // reader is gone.
  struct ClosingSources {
    Streams& streams;
    ~ClosingSources() { close_sources(streams); }
  } closing_sources{detail::state_of(handle).streams};

  Terminal& terminal = terminal_of(handle);
  if (terminal.open) {
    if (auto opened = terminal.open(); !opened) {
      report_failure(opened.error());
      return true;
    }
  }
  // Whichever way run is left, what `open` took is let go, after the terminal is given back.
  struct Closing {
    Terminal& terminal;
    ~Closing() {
      if (terminal.close) terminal.close();
    }
  } closing{terminal};

  try {
    return serve(handle, {on_init_, on_refresh_, on_keypress_, on_view_change_, on_progress_});
  } catch (...) {
    // An exception from a callback (std::bad_alloc, say) leaves run, but not with the terminal
    // raw and on the alternate screen.
    (void)give_back(terminal);
    throw;
  }
}

}  // namespace scrivel
