// SPDX-License-Identifier: MIT
// Loading the engine module, from the place the build fixed beside the program.
#pragma once

#include <expected>
#include <string>

#include "engine.hpp"

namespace tinct {

// The path of the engine module: TINCT_ENGINE_RELATIVE from the directory of the running
// program (as the build tree and every install prefix lay them out), else the installed path.
std::string engine_path();

// The module's table, loaded once; a missing or foreign module gives the message to report.
std::expected<const EngineInterface*, std::string> load_engine();

}  // namespace tinct
