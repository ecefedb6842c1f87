// SPDX-License-Identifier: MIT
// The lines of a regular file read from the file as they are asked for, never the whole file
// held: a sparse index of where lines start, and a few blocks of the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block_cache.hpp"
#include "line_feeds.hpp"
#include "parallel_tasks.hpp"
#include "scrivel/base/descriptor.hpp"
#include "scrivel/error.hpp"

namespace scrivel {

// A line of the file: where it starts, and which line it is (from 0) when that is known. Lines
// found from the end before the index has reached them have no number yet.
struct LinePlace {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> number;
  friend bool operator==(const LinePlace&, const LinePlace&) = default;
};

// A line's text as read, valid until the next call on the FileLines that read it.
struct FileLineText {
  std::string_view text;   // without its line feed and one carriage return before that
  std::uint64_t next = 0;  // where the line after it would start: past its line feed
};

// What `refresh` saw of the file since the last look.
enum class FileChange : std::uint8_t {
  None,
  Grew,       // more bytes after the known end; what was read before still holds
  Truncated,  // fewer bytes than the known end: all that was known is gone, read it again
};

// The sizes behind the index and the reads; the defaults suit files of any size, tests make
// them small to cross every border.
struct FileLinesLayout {
  std::size_t granule = 64u << 10;               // the index counts the line feeds of every granule
  std::size_t block = 256u << 10;                // the size of each block read and kept
  std::size_t blocks = 8;                        // the blocks kept
  std::uint64_t task_bytes = 16ull << 20;        // each task of a parallel count
  std::uint64_t bytes_per_thread = 32ull << 20;  // the count that pays for one more thread
};

// The lines of one regular file, by the line rule of <scrivel/line_split.hpp>: a line ends at
// a line feed, one carriage return before it is not part of it, and a final line feed starts
// no line. A line is addressed by its start offset; the index counts the line feeds of every
// granule up to `indexed_end`, so a line number is a count of one granule away, and the index
// is built only as far as a caller asks. Bytes past the size seen at open or the last refresh
// are not read. Not for use from two threads at once.
class FileLines {
 public:
  // The lines of `file`, which must be a regular file (InvalidInput otherwise). Nothing is read.
  static Result<FileLines> open(Descriptor file, FileLinesLayout layout = {});

  int fd() const noexcept { return file_.get(); }
  std::uint64_t size() const noexcept { return size_; }
  // The index holds every line start before this offset.
  std::uint64_t indexed_end() const noexcept { return indexed_end_; }
  // The lines in all, once the index has reached the end.
  std::optional<std::uint64_t> line_count() const noexcept { return line_count_; }

  // The text of the line that starts at `start` (below size()), and where the next one starts.
  // A line longer than a block is gathered into a scratch buffer that grows to fit it, up to
  // `most` bytes: a line longer than that is cut there (its carriage return, if any, kept), and
  // its `next` is 0, since where it ends is not looked for: `next(line)` looks.
  Result<FileLineText> read(std::uint64_t start, std::size_t most = SIZE_MAX);

  // The first line; the line after or before a line; the last line, found from the end without
  // the index. Nothing past either end. A number known for the line given is carried along,
  // and the last line's is known once the index reaches the end.
  std::optional<LinePlace> first() const noexcept;
  Result<std::optional<LinePlace>> next(const LinePlace& line);
  Result<std::optional<LinePlace>> previous(const LinePlace& line);
  Result<std::optional<LinePlace>> last();

  // Where the line that holds byte `offset` (below size()) starts, looking back from it.
  Result<std::uint64_t> start_of_line_at(std::uint64_t offset);

  // Line `number`, the index built as far as it is: nothing past the last line. These, and
  // `index_to` and `count_lines`, may take long; `work.stop` ends them with an Interrupted error,
  // and what was indexed until then is kept.
  Result<std::optional<LinePlace>> line(std::uint64_t number, WorkOptions work = {});
  // `line` with its number, the index built as far as its start.
  Result<LinePlace> numbered(const LinePlace& line, WorkOptions work = {});
  // Builds the index up to `offset` at least (the end of the file at most), on several threads
  // when the stretch is long enough to pay for them.
  Status index_to(std::uint64_t offset, WorkOptions work = {});
  // Builds the whole index: the number of lines.
  Result<std::uint64_t> count_lines(WorkOptions work = {});

  // Looks at the file's size again. Grown: the new lines can be read and indexed. Truncated:
  // everything is forgotten, as if opened again.
  Result<FileChange> refresh();

 private:
  FileLines(Descriptor file, std::uint64_t size, FileLinesLayout layout);

  // Where the line that starts at `start` ends: its line feed's offset, or size() for a last
  // line without one.
  Result<std::uint64_t> end_of_line(std::uint64_t start);
  // The line feeds in [from, to), both below indexed_end_ and in one granule.
  Result<std::uint64_t> feeds_between(std::uint64_t from, std::uint64_t to);
  Result<std::uint64_t> number_at(std::uint64_t start);
  void forget_index() noexcept;
  Status note_end_reached();

  Descriptor file_;
  FileLinesLayout layout_;
  std::uint64_t size_ = 0;
  BlockCache blocks_;
  std::string scratch_;
  // feeds_before_[i]: the line feeds before byte i * granule, for every granule start up to
  // indexed_end_; the index reaches indexed_end_, a granule border or the size.
  std::vector<std::uint64_t> feeds_before_{0};
  std::uint64_t indexed_end_ = 0;
  std::uint64_t feeds_indexed_ = 0;  // the line feeds before indexed_end_
  std::optional<std::uint64_t> line_count_;
};

}  // namespace scrivel
