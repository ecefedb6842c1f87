// SPDX-License-Identifier: MIT
// Writing through the shared write-all routine, the row map's records, and holding closed
// descriptors.
#include "output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "scrivel/base/system_io.hpp"

namespace tinct {

namespace {

constexpr std::size_t kFlushAt = 256 << 10;

// Puts /dev/null on the closed descriptor `fd`, opened the other way round from how `fd` would
// be used (`write_only` for one to read), so that using it fails with EBADF as before.
void hold(int fd, bool write_only) {
  const int held = ::open("/dev/null", (write_only ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
  if (held >= 0 && held != fd) {
    ::dup2(held, fd);
    ::close(held);
  }
}

}  // namespace

void map_rows(RowMap& map, std::uint64_t line, unsigned column, std::size_t rows) {
  if (!map.on || rows == 0) return;
  // A record for a row of most lines, so made with as little as will do it.
  char record[2 * 20 + 2];
  char* end = std::to_chars(record, record + 20, line).ptr;
  *end++ = ' ';
  end = std::to_chars(end, end + 20, column).ptr;
  *end++ = '\n';
  for (std::size_t i = 0; i < rows; ++i) map.records.append(record, end);
}

std::size_t rows_in(std::string_view text) {
  const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

scrivel::Status flush_if_full(Output& output) {
  if (output.buffer.size() < kFlushAt) return {};
  return flush(output);
}

scrivel::Status flush(Output& output) {
  auto written = scrivel::write_all(output.fd, output.buffer);
  output.flushed += output.buffer.size();
  output.buffer.clear();
  flush_map(output.map);
  return written;
}

void flush_map(RowMap& map) {
  if (!map.on || map.fd < 0 || map.records.empty()) return;
  if (!scrivel::write_all(map.fd, map.records)) map = RowMap{};
  map.records.clear();
}

void drop_buffer(Output& output) {
  std::string().swap(output.buffer);
  std::string().swap(output.map.records);
}

void end_output(Output& output) {
  for (const int fd : {output.fd, output.map.on ? output.map.fd : -1}) {
    const int held = fd < 0 ? -1 : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (held < 0) continue;
    ::dup2(held, fd);
    ::close(held);
  }
}

void report(std::string_view message) {
  (void)scrivel::write_fully(STDERR_FILENO, message);
}

void hold_standard_descriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    hold(fd, fd == STDIN_FILENO);
  }
}

void hold_descriptor(int fd) {
  if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return;
  hold(fd, true);
}

}  // namespace tinct
