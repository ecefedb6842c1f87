// SPDX-License-Identifier: MIT
// Test helpers: the tinct binary through pipes, output rows and widths, scratch files.
#include "tinct_run.hpp"

#include <stdlib.h>

#include <utf8cpp/utf8.h>
#include <utf8proc.h>
#include <fstream>
#include <stdexcept>

namespace tinct::testing {

std::string tinct_binary() {
  return TINCT;
}

CapturedRun run_tinct(const Args& args, const EnvChanges& env, std::string_view input) {
  // The frame as on a terminal, unless a test asks otherwise with a later --decorations.
  Args argv = {TINCT, "--decorations=always"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The cache is off unless a test turns it on, so no run writes to the user's own.
  EnvChanges changes = {"COLUMNS",         "NO_COLOR",        "COLORTERM",      "TINCT_THEME",
                        "TINCT_CACHE=off", "TINCT_CACHE_DIR", "TINCT_CACHE_MAX"};
  changes.insert(changes.end(), env.begin(), env.end());
  return scrivel::testing::run_captured(argv, changes, input);
}

std::vector<std::string> rows_of(std::string_view out) {
  std::vector<std::string> rows;
  while (!out.empty()) {
    const auto end = out.find('\n');
    rows.emplace_back(out.substr(0, end));
    out = end == std::string_view::npos ? std::string_view{} : out.substr(end + 1);
  }
  return rows;
}

std::string without_sgr(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "\x1b[") {
      const auto end = text.find_first_not_of("0123456789;", i + 2);
      if (end != std::string_view::npos && text[end] == 'm') {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

unsigned display_width(std::string_view row) {
  unsigned width = 0;
  for (auto it = row.begin(); it != row.end();) {
    width += static_cast<unsigned>(
        utf8proc_charwidth(static_cast<utf8proc_int32_t>(utf8::next(it, row.end()))));
  }
  return width;
}

Scratch::Scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tinct-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

Scratch::~Scratch() {
  std::error_code ignored;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(dir_, ignored);
}

std::string Scratch::write(const std::string& name, std::string_view bytes) const {
  const auto file = dir_ / name;
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

}  // namespace tinct::testing
