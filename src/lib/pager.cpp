// SPDX-License-Identifier: MIT
// The handle operations and the callback slots of the pager.
#include "scrivel/pager.hpp"

#include "fatal.hpp"
#include "reading.hpp"
#include "scrivel/lines.hpp"

namespace scrivel {
namespace {

std::vector<std::string> owned_lines(std::string_view text) {
  std::vector<std::string> lines;
  for_each_line(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace

void PagerHandle::clear_buffer() {
  buffer.clear();
  scroll = 0;
}

void PagerHandle::append(std::string_view line) { buffer.append(line); }

void PagerHandle::set_header(std::string_view text) { header = owned_lines(text); }

void PagerHandle::set_footer(std::string_view text) { footer = owned_lines(text); }

std::string_view PagerHandle::search_pattern() const {
  if (!reading_ || !reading_->marking || !reading_->pattern) return {};
  return reading_->pattern->text();
}

std::vector<SearchMatch> PagerHandle::search_matches(std::uint64_t first,
                                                     std::uint64_t count) const {
  std::vector<SearchMatch> found;
  if (search_pattern().empty()) return found;
  std::vector<Mark> marks;
  for (std::uint64_t i = first; i < buffer.size() && i - first < count; ++i) {
    reading_->pattern->marks_in(buffer[i], marks);
    for (const Mark& mark : marks) found.push_back({i, mark.begin, mark.end});
  }
  return found;
}

Reading* reading_of(const PagerHandle& handle) noexcept {
  return handle.reading_.get();
}

PagerHandle::PagerHandle() noexcept = default;
PagerHandle::PagerHandle(PagerHandle&&) noexcept = default;
PagerHandle& PagerHandle::operator=(PagerHandle&&) noexcept = default;

std::uint16_t PagerHandle::terminal_width() const {
  return must(terminal().size()).columns;
}

Terminal& PagerHandle::terminal() const {
  if (!terminal_.write) terminal_ = real_terminal();
  return terminal_;
}

// The lines go buffer first, then header, then footer. The fields keep the order hosts know them
// in, which a defaulted destructor would run backwards.
PagerHandle::~PagerHandle() {
  buffer = Lines();
  header.reset();
  footer.reset();
  reading_.reset();
}

Pager::Pager(Terminal terminal) noexcept {
  handle.terminal_ = std::move(terminal);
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
  if (!handle.reading_) handle.reading_ = std::make_unique<Reading>();
  handle.reading_->options = std::move(options);
  return *this;
}

void Pager::call_init() {
  if (on_init_) on_init_(handle);
}

void Pager::call_refresh() {
  if (on_refresh_) on_refresh_(handle);
  // The content may have changed under a count of its matches.
  if (handle.reading_) restart_count(*handle.reading_);
}

void Pager::call_keypress(KeyPress key) {
  if (on_keypress_) on_keypress_(handle, key);
}

}  // namespace scrivel
