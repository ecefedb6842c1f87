// SPDX-License-Identifier: MIT
// A libvterm screen that tests feed with a program's output and then read cell by cell.
#include "screen.hpp"

#include <vterm.h>

#include <algorithm>

namespace scrivel::testing {

// Runs terminal output through libvterm and answers questions about the cells it paints. Bytes
// written by feed are parsed at once, and changes to the cursor's visibility or the alternate
// screen come back through a callback that sets two flags on the object. The text, colour and
// attribute queries read libvterm's current cells, so a test feeds first and asks afterwards. Row
// and column counts are kept here as well, and resize changes both sides together because the row
// readers take their bounds from the copies.
struct VtermScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks{};
};

// The void pointers keep libvterm's types out of the header. The boolean member is read just for
// the two properties that carry one, since other properties fill another member of the union.
int VtermScreen::on_settermprop(int prop, void* value, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  const auto* v = static_cast<VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->alternate_screen_ = v->boolean != 0;
  return 1;
}

VtermScreen::VtermScreen(int rows, int columns)
    : impl_(std::make_unique<Impl>()), rows_(rows), columns_(columns) {
  impl_->vt = vterm_new(rows, columns);
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  impl_->callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
    return on_settermprop(prop, value, user);
  };
  // libvterm keeps the pointer to the callbacks and to this object, so both must stay put. The
  // callbacks live in the heap-held Impl, and the class cannot be copied.
  vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks, this);
  // Without this libvterm has no second buffer and refuses a program's switch to the alternate
  // screen.
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

VtermScreen::~VtermScreen() { vterm_free(impl_->vt); }

void VtermScreen::feed(std::string_view bytes) {
  vterm_input_write(impl_->vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(impl_->screen);
}

void VtermScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(impl_->vt, rows, columns);
}

std::string VtermScreen::row(int index) const {
  // Four UTF-8 bytes for a column and four to spare: 80 columns give 324 bytes.
  std::string text(static_cast<std::size_t>(columns_) * 4 + 4, '\0');
  VTermRect rect{index, index + 1, 0, columns_};
  const std::size_t n = vterm_screen_get_text(impl_->screen, text.data(), text.size(), rect);
  text.resize(n);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> VtermScreen::rows() const {
  std::vector<std::string> out;
  for (int r = 0; r < rows_; ++r) out.push_back(row(r));
  return out;
}

std::string VtermScreen::text() const {
  auto all = rows();
  while (!all.empty() && all.back().empty()) all.pop_back();
  std::string out;
  for (const auto& r : all) out += r + "\n";
  return out;
}

std::optional<Rgb> VtermScreen::foreground(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(impl_->screen, VTermPos{row, column}, &cell);
  // This test comes before the conversion, which drops the mark of a default colour.
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return std::nullopt;
  vterm_screen_convert_color_to_rgb(impl_->screen, &cell.fg);
  return Rgb{cell.fg.rgb.red, cell.fg.rgb.green, cell.fg.rgb.blue};
}

bool VtermScreen::bold(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(impl_->screen, VTermPos{row, column}, &cell);
  return cell.attrs.bold != 0;
}

bool VtermScreen::reverse(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(impl_->screen, VTermPos{row, column}, &cell);
  return cell.attrs.reverse != 0;
}

bool VtermScreen::underline(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(impl_->screen, VTermPos{row, column}, &cell);
  return cell.attrs.underline != 0;
}

std::string VtermScreen::reversed(int row) const {
  std::string runs;
  bool in_run = false;
  for (int column = 0; column < columns_; ++column) {
    const bool on = reverse(row, column);
    if (on) {
      // The bar goes in at the start of a later run, so "ab", a gap and "c" give "ab|c", with none
      // at either end.
      if (!in_run && !runs.empty()) runs += '|';
      VTermScreenCell cell{};
      vterm_screen_get_cell(impl_->screen, VTermPos{row, column}, &cell);
      runs +=
          cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0] < 0x80 ? cell.chars[0] : '?');
    }
    in_run = on;
  }
  return runs;
}

}  // namespace scrivel::testing
