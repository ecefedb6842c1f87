// SPDX-License-Identifier: MIT
// The file host run in a pty on a file of the test's, for the tests of a paged file.
#pragma once

#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "stream_session.hpp"

namespace scrivel::testing {

constexpr int kRows = 12;
constexpr int kColumns = 60;

// A file in the test's temporary directory, removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes) : path_(temp_path("file")) { write(bytes); }
  ~TempFile() { ::unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  std::string arg() const { return "--file=" + path_; }
  void write(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  }
  void append(const std::string& bytes) const {
    std::ofstream(path_, std::ios::binary | std::ios::app) << bytes;
  }

 private:
  std::string path_;
};

inline std::string lines(int from, int to, std::string_view prefix = "line ") {
  return numbered(std::string(prefix), from, to + 1);
}

struct Session : StreamSession {
  Session(const TempFile& file, std::vector<std::string> args = {}, int columns = kColumns)
      : StreamSession(with_file(file, std::move(args)), kRows, columns) {}
  static std::vector<std::string> with_file(const TempFile& file, std::vector<std::string> args) {
    args.insert(args.begin(), file.arg());
    return args;
  }
  // Sends `keys` and waits for row `row` to read `text`.
  bool keys_then_row(std::string_view keys, int row_index, std::string_view text) {
    pty().send(keys);
    return wait_row(row_index, text);
  }
};

}  // namespace scrivel::testing
