// SPDX-License-Identifier: MIT
// The engine module in its place beside the program: whatever lies there, tinct loads it only
// when it is whole, and otherwise says so and exits, neither crashing nor waiting.
#include <elf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tinct_run.hpp"

namespace tinct::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using scrivel::testing::exited_with;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Where the last loadable segment of the ELF file `bytes` ends.
std::size_t end_of_loads(const std::string& bytes) {
  Elf64_Ehdr header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  std::size_t end = 0;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD) end = std::max(end, segment.p_offset + segment.p_filesz);
  }
  return end;
}

// A copy of the program in a directory of its own, with whatever a case puts where the module
// belongs.
class EngineInItsPlace : public ::testing::Test {
 protected:
  EngineInItsPlace() {
    const fs::path engine = TINCT_ENGINE;
    module_ = bin_ / fs::relative(engine, fs::path(tinct_binary()).parent_path());
    fs::create_directories(module_.parent_path());
    fs::copy_file(tinct_binary(), bin_ / "tinct");
    engine_bytes_ = file_bytes(engine);
  }

  void put(const std::string& bytes) const {
    std::ofstream(module_, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }

  CapturedRun run(const Args& args) const {
    Args argv = {(bin_ / "tinct").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return scrivel::testing::run_captured(argv, {"COLORTERM", "TINCT_THEME", "TINCT_CACHE=off"}, {},
                                          true, 5s);
  }

  Scratch scratch_;
  fs::path bin_ = scratch_.path("bin");
  fs::path module_;
  std::string engine_bytes_;
};

TEST_F(EngineInItsPlace, AModuleCutShortOrNoFileAtAllIsReportedAndNotLoaded) {
  const std::string file = scratch_.write("a.c", "int x;\n");
  const std::size_t loads = end_of_loads(engine_bytes_);
  ASSERT_GT(loads, 65536u);
  struct Case {
    std::string name;
    std::function<void()> make;
  };
  const auto cut = [&](std::size_t size) {
    return [&, size] { put(engine_bytes_.substr(0, size)); };
  };
  const std::vector<Case> cases = {
      {"empty", cut(0)},
      {"cut in its ELF header", cut(32)},
      {"cut in its program headers", cut(sizeof(Elf64_Ehdr) + 8)},
      {"cut at 4 KiB", cut(4096)},
      {"cut at 64 KiB", cut(65536)},
      {"one byte short of its last segment", cut(loads - 1)},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(module_.c_str(), 0600), 0); }},
      {"a directory", [&] { fs::create_directory(module_); }},
      {"not an ELF file", [&] { put(std::string(200000, 'x')); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(module_);
    c.make();
    for (const Args& args : {Args{"--force-colorization", file}, Args{"--list-themes"}}) {
      const auto run = this->run(args);
      EXPECT_FALSE(run.timed_out);
      EXPECT_EQ(run.status, exited_with(1));
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(run.err.starts_with("tinct: cannot load the highlighting engine: ")) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
  }
}

TEST_F(EngineInItsPlace, AWholeModuleLoadsWhateverFollowsItsSegments) {
  // The section headers and debug information after the segments are not loaded: a copy cut
  // after the last segment still works, and so does the whole module.
  const std::string file = scratch_.write("a.c", "int x;\n");
  const auto expected = run_tinct({"--force-colorization", "--terminal-width=40", file});
  for (const std::size_t size : {end_of_loads(engine_bytes_), engine_bytes_.size()}) {
    SCOPED_TRACE(size);
    put(engine_bytes_.substr(0, size));
    const auto run = this->run({"--force-colorization", "--terminal-width=40", file});
    EXPECT_EQ(run.status, exited_with(0)) << run.err;
    EXPECT_TRUE(run.out == expected.out);
  }
}

}  // namespace
}  // namespace tinct::testing
