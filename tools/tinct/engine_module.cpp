// SPDX-License-Identifier: MIT
// The one symbol the engine module exports: its table of functions.
#include "engine.hpp"

extern "C" const tinct::EngineInterface* tinct_engine_interface() {
  return &tinct::engine_interface();
}
