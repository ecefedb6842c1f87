// SPDX-License-Identifier: MIT
// The viewer's display settings, shared by its entry, its loader and its key handler.
#pragma once

#include <memory>
#include <mutex>

namespace tinct_scrivel {

struct Config {
  bool wrap = true;
  bool full_style = true;
  bool open_editor = false;
};

// The flags and the one lock that guards them; owned jointly by everyone holding a SharedConfig.
struct ConfigCell {
  std::mutex lock;
  Config flags;
};

using SharedConfig = std::shared_ptr<ConfigCell>;

SharedConfig make_shared_config();

// Each call holds the lock for exactly one access to one flag. A lock that reports a failure is
// a fatal stop.
bool read_flag(ConfigCell& cell, bool Config::*flag);
void set_flag(ConfigCell& cell, bool Config::*flag);
void invert_flag(ConfigCell& cell, bool Config::*flag);

}  // namespace tinct_scrivel
