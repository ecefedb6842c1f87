// SPDX-License-Identifier: MIT
// Keys e, n and w, whatever modifiers are held; every other key leaves the settings alone, and so
// does e when there is no file to edit.
#include "key_handler.hpp"

namespace tinct_scrivel {

void KeyHandler::operator()(scrivel::PagerHandle& handle, scrivel::KeyPress press) const {
  const scrivel::Key key = press.key;
  if (key.is_character(U'e') && editable) {
    set_flag(*config, &Config::open_editor);
    handle.quit();
  } else if (key.is_character(U'n')) {
    invert_flag(*config, &Config::full_style);
  } else if (key.is_character(U'w')) {
    invert_flag(*config, &Config::wrap);
  }
}

}  // namespace tinct_scrivel
