// SPDX-License-Identifier: MIT
// The pager's key-press callback: keys e, n and w change the display settings.
#pragma once

#include "config.hpp"
#include "scrivel/events.hpp"
#include "scrivel/pager.hpp"

namespace tinct_scrivel {

struct KeyHandler {
  SharedConfig config;
  // Whether there is a file for e to open: standard input is none.
  bool editable = true;

  void operator()(scrivel::PagerHandle& handle, scrivel::KeyPress press) const;
};

}  // namespace tinct_scrivel
