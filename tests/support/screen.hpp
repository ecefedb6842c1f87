// SPDX-License-Identifier: MIT
// Test support: the screen a byte stream paints, through libvterm.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel::testing {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class VtermScreen {
 public:
  VtermScreen(int rows, int columns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int columns);

  // The text of one row, trailing blanks removed.
  std::string row(int index) const;
  std::vector<std::string> rows() const;
  // All rows joined by line feeds, trailing blank rows dropped: handy in failure messages.
  std::string text() const;

  bool cursor_visible() const { return cursor_visible_; }
  bool alternate_screen() const { return alternate_screen_; }
  // The foreground colour of a cell, as RGB, or nothing when it is the default colour.
  std::optional<Rgb> foreground(int row, int column) const;
  bool bold(int row, int column) const;
  bool reverse(int row, int column) const;
  bool underline(int row, int column) const;
  // The characters of a row shown in reverse video, runs apart joined by "|"; others as "?".
  std::string reversed(int row) const;

 private:
  struct Impl;
  static int on_settermprop(int prop, void* value, void* user);

  std::unique_ptr<Impl> impl_;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  bool alternate_screen_ = false;
};

}  // namespace scrivel::testing
