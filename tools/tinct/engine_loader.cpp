// SPDX-License-Identifier: MIT
// dlopen of the engine module, checked before its table is used: a module that is missing,
// broken or of another build is an error to report, never a crash.
#include "engine_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <fmt/format.h>
#include <climits>

namespace tinct {

std::string engine_path() {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return TINCT_ENGINE_INSTALLED;
  const std::string program(exe, static_cast<std::size_t>(n));
  return program.substr(0, program.rfind('/') + 1) + TINCT_ENGINE_RELATIVE;
}

std::expected<const EngineInterface*, std::string> load_engine() {
  static const auto loaded = []() -> std::expected<const EngineInterface*, std::string> {
    const std::string path = engine_path();
    // RTLD_LOCAL: the module's copies of shared pieces stay its own. RTLD_LAZY, as a program
    // linked against Qt binds it: resolving all of Qt's symbols at once costs several ms.
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
      return std::unexpected(fmt::format("cannot load the highlighting engine: {}", ::dlerror()));
    }
    using Entry = const EngineInterface* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "tinct_engine_interface"));
    const EngineInterface* table = entry == nullptr ? nullptr : entry();
    if (table == nullptr || table->interface != kEngineInterface || table->version == nullptr ||
        std::string_view(table->version) != TINCT_VERSION) {
      return std::unexpected(fmt::format(
          "cannot load the highlighting engine: {} is not the module of this tinct", path));
    }
    return table;
  }();
  return loaded;
}

}  // namespace tinct
