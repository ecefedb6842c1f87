// SPDX-License-Identifier: MIT
// Loading the engine module, from the place the build fixed beside the program, and the engine
// as the rest of the front end uses it: through its table, with failures as Results.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine.hpp"
#include "scrivel/error.hpp"

namespace tinct {

// The path of the engine module: TINCT_ENGINE_RELATIVE from the directory of the running
// program (as the build tree and every install prefix lay them out), else the installed path.
std::string engine_path();

// The module's table, loaded once; a missing, broken or foreign module is an error whose
// message says so, to report after "tinct: ".
scrivel::Result<const EngineInterface*> load_engine();

// One run's session of the engine (engine.hpp), closed when it goes.
class Engine {
 public:
  // Loads the module and opens a session with `choice`. An unknown --theme or --language is
  // an error of kind InvalidInput, a usage error; a module that cannot be had, any other.
  static scrivel::Result<Engine> open(const EngineChoice& choice);

  Engine(Engine&& other) noexcept;
  Engine& operator=(Engine&&) = delete;
  ~Engine();

  // Whether opening it warned of TINCT_THEME: the output then depends on more than the key.
  bool warned() const;
  // The styles of the frame alone, for a file without a body.
  Styles frame_styles() const;
  // Highlights `text` as the table's highlight does.
  void highlight(std::string_view path, const Text& text, std::uint64_t lines, unsigned jobs,
                 const std::function<void(const Styles&)>& begin, RunsSink sink) const;

 private:
  Engine(const EngineInterface* table, EngineSession* session) : table_(table), session_(session) {}

  const EngineInterface* table_;
  EngineSession* session_;
};

}  // namespace tinct
