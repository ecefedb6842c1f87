// The handle operations and the callback slots of the pager.
#include "scrivel/pager.hpp"

#include "scrivel/fatal.hpp"
#include "scrivel/lines.hpp"
#include "terminal/terminal.hpp"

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

std::uint16_t PagerHandle::terminal_width() const { return must(terminal::size()).columns; }

// Lines go first, in the order buffer, header, footer.
PagerHandle::~PagerHandle() {
  buffer = Lines();
  header.reset();
  footer.reset();
}

// The lines go before the callables, and the callables in registration-slot order.
Pager::~Pager() {
  handle.buffer = Lines();
  handle.header.reset();
  handle.footer.reset();
  on_init_ = nullptr;
  on_refresh_ = nullptr;
  on_keypress_ = nullptr;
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

void Pager::call_init() {
  if (on_init_) on_init_(handle);
}

void Pager::call_refresh() {
  if (on_refresh_) on_refresh_(handle);
}

void Pager::call_keypress(KeyPress key) {
  if (on_keypress_) on_keypress_(handle, key);
}

}  // namespace scrivel
