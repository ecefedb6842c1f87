// SPDX-License-Identifier: MIT
// Standard output through one large buffer, written in few large writes, with the map of its
// rows beside it when one is asked for; standard error for reports that may be lost but never
// stop the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scrivel/error.hpp"

namespace tinct {

// The map of the rows written on standard output (TINCT_ROW_MAP_FD): one record "LINE COLUMN\n"
// per row, in order. LINE is the number of the file line the row shows (the same for each row
// of a wrapped line), or 0 for a row of no line (the frame, the header, a snip mark, a message);
// COLUMN is the display column at which that line's text starts, after the gutter, or 0.
struct RowMap {
  bool on = false;
  int fd = -1;            // where the records go as the output is written; -1: kept in `records`
  std::string records{};  // for rows in the output buffer, written with it
};

// Appends the records of `rows` rows of file line `line` (0: of no line) whose text starts at
// display column `column`; nothing when the map is off.
void map_rows(RowMap& map, std::uint64_t line, unsigned column, std::size_t rows);

// The rows of `text`: its line feeds, and one more for a last row that lacks its own.
std::size_t rows_in(std::string_view text);

struct Output {
  int fd = 1;
  std::string buffer{};
  std::uint64_t flushed = 0;  // bytes handed to write so far
  RowMap map{};
};

// Writes the buffer out once it holds 256 KiB, so memory stays bounded on huge files.
scrivel::Status flush_if_full(Output& output);
// Writes out whatever the buffer holds, and then the records of its rows. A map whose
// descriptor fails a write is turned off: the output goes on without it.
scrivel::Status flush(Output& output);
// Writes out the map's waiting records, as flush does.
void flush_map(RowMap& map);
// Drops what the buffer holds and the records of its rows.
void drop_buffer(Output& output);

// Lets go of the output's descriptor and its map's once everything is written, so that a reader
// sees their end at once rather than once the process has ended (which takes a while after a
// run that loaded the engine). Each is replaced by /dev/null opened for reading, so that a
// write there fails as on a closed one and no file opened later lands there.
void end_output(Output& output);

// Writes `message` to standard error; a standard error that cannot be written is ignored.
void report(std::string_view message);

// Puts a descriptor that cannot be used on each of standard input, output and error that is
// closed, so that a file opened later never lands there: reading and writing them still fail
// as on a closed one, and no output meant for the terminal lands in the file.
void hold_standard_descriptors();

// The same for the descriptor `fd`, one that tinct was told to read and that is not open:
// reading it fails with EBADF as it would, and no file tinct opens meanwhile takes its place.
void hold_descriptor(int fd);

}  // namespace tinct
