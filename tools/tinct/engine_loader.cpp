// SPDX-License-Identifier: MIT
// dlopen of the engine module, checked before its table is used: a module that is missing,
// broken or of another build is an error to report, never a crash.
#include "engine_loader.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "scrivel/base/descriptor.hpp"
#include "scrivel/base/system_io.hpp"
#include "visible.hpp"

namespace tinct {
namespace {

// Reads `size` bytes at `offset` of `fd` into `out`; false when the file has fewer.
bool read_at(int fd, std::uint64_t offset, void* out, std::size_t size) {
  auto* bytes = static_cast<char*>(out);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = scrivel::retry_interrupted(
        [&] { return ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done)); });
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Why the open file `fd` cannot be the module: not a regular file, or an ELF file whose program
// headers or loadable segments reach past its end. dlopen maps those segments, and touching a
// page past the end of the file raises SIGBUS, so only a whole file is handed to it. Nothing
// when it may be loaded; dlopen checks the rest.
std::optional<std::string> unfit_module(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  const auto size = static_cast<std::uint64_t>(info.st_size);
  Elf64_Ehdr header{};
  if (!read_at(fd, 0, &header, sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return "not a 64-bit ELF file";
  }
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
      header.e_phnum == PN_XNUM) {
    return "no program headers of its own kind";
  }
  const std::uint64_t table = std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
  if (header.e_phoff > size || table > size - header.e_phoff) return "cut short";
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (!read_at(fd, header.e_phoff, segments.data(), table)) return "cut short";
  for (const Elf64_Phdr& segment : segments) {
    if (segment.p_type == PT_LOAD &&
        (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
      return "cut short";
    }
  }
  return std::nullopt;
}

std::unexpected<scrivel::Error> cannot_load(std::string why) {
  return scrivel::fail(
      scrivel::Error::other(fmt::format("cannot load the highlighting engine: {}", why)));
}

}  // namespace

std::string engine_path() {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return TINCT_ENGINE_INSTALLED;
  const std::string program(exe, static_cast<std::size_t>(n));
  return program.substr(0, program.rfind('/') + 1) + TINCT_ENGINE_RELATIVE;
}

scrivel::Result<const EngineInterface*> load_engine() {
  static const auto loaded = []() -> scrivel::Result<const EngineInterface*> {
    const std::string path = engine_path();
    // Without O_NONBLOCK a FIFO in its place would wait for a writer for ever.
    const scrivel::Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
      return cannot_load(fmt::format("{}: {}", visible(path), std::strerror(errno)));
    }
    if (const auto unfit = unfit_module(file.get())) {
      return cannot_load(fmt::format("{}: {}", visible(path), *unfit));
    }
    // The descriptor's own name, so that the file checked is the one loaded even if another
    // takes its path meanwhile; the path itself where /proc is not mounted.
    const std::string checked = fmt::format("/proc/self/fd/{}", file.get());
    const bool by_descriptor = ::access(checked.c_str(), R_OK) == 0;
    // RTLD_LOCAL: the module's copies of shared pieces stay its own. RTLD_LAZY, as a program
    // linked against Qt binds it: resolving all of Qt's symbols at once would lengthen every
    // start of the engine by far more than the symbols a run uses cost.
    void* module = ::dlopen(by_descriptor ? checked.c_str() : path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
      std::string why = ::dlerror();
      if (by_descriptor && why.starts_with(checked)) why.replace(0, checked.size(), path);
      return cannot_load(visible(why));
    }
    using Entry = const EngineInterface* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "tinct_engine_interface"));
    const EngineInterface* table = entry == nullptr ? nullptr : entry();
    if (table == nullptr || table->interface != kEngineInterface || table->version == nullptr ||
        std::string_view(table->version) != TINCT_VERSION) {
      return cannot_load(fmt::format("{} is not the module of this tinct", visible(path)));
    }
    return table;
  }();
  return loaded;
}

scrivel::Result<Engine> Engine::open(const EngineChoice& choice) {
  const auto table = load_engine();
  if (!table) return scrivel::fail(table.error());
  OpenedSession opened = (*table)->open_session(choice);
  if (opened.session == nullptr) {
    return scrivel::fail(
        scrivel::Error::of_kind(scrivel::ErrorKind::InvalidInput, std::move(opened.usage_error)));
  }
  return Engine(*table, opened.session);
}

Engine::Engine(Engine&& other) noexcept
    : table_(other.table_), session_(std::exchange(other.session_, nullptr)) {}

Engine::~Engine() {
  if (session_ != nullptr) table_->close_session(session_);
}

bool Engine::warned() const {
  return table_->warned(*session_);
}

Styles Engine::frame_styles() const {
  return table_->frame_styles(*session_);
}

void Engine::highlight(std::string_view path, const Text& text, std::uint64_t lines, unsigned jobs,
                       const std::function<void(const Styles&)>& begin, RunsSink sink) const {
  table_->highlight(*session_, path, text, lines, jobs, begin, std::move(sink));
}

}  // namespace tinct
