// SPDX-License-Identifier: MIT
// A file's lines by their start offsets: lines read through the block cache, line feeds
// looked for forwards and backwards a block at a time, and the granule index built by the
// parallel count.
#include "file_lines.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace scrivel {
namespace {

// A scratch buffer that grew past this for one long line is given back after a short one.
constexpr std::size_t kScratchKept = 16u << 20;
// The first stretch indexed while looking for a line number with nothing to go by.
constexpr std::uint64_t kFirstLookAhead = 4ull << 20;

// Takes off a single carriage return: "a\r\r" becomes "a\r", and text without one comes back as it
// is.
std::string_view without_carriage_return(std::string_view text) {
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

// For a start at or past size_; in an empty file that is every start, 0 included.
Error past_the_end() {
  return Error::of_kind(ErrorKind::InvalidInput, "no line starts past the end of the file");
}

// For reads that come back with fewer bytes than size_ promises, so that a caller looping over
// blocks fails instead of going round without moving on.
Error file_shrank() {
  return Error::of_kind(ErrorKind::UnexpectedEof, "the file is shorter than it was");
}

}  // namespace

// Only the size is asked for here. The line offsets are offsets into a file of known size, which
// is why anything but a regular file is turned away.
Result<FileLines> FileLines::open(Descriptor file, FileLinesLayout layout) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return fail_errno();
  if (!S_ISREG(status.st_mode)) {
    return fail(Error::of_kind(ErrorKind::InvalidInput, "not a regular file"));
  }
  // The index divides by the granule and takes remainders of it, so it must not be 0.
  layout.granule = std::max<std::size_t>(layout.granule, 1);
  return FileLines(std::move(file), static_cast<std::uint64_t>(status.st_size), layout);
}

// blocks_ is given the descriptor held by file_, so file_ has to be declared before blocks_ in the
// class: members are initialised in that order.
FileLines::FileLines(Descriptor file, std::uint64_t size, FileLinesLayout layout)
    : file_(std::move(file)),
      layout_(layout),
      size_(size),
      blocks_(file_.get(), layout.block, layout.blocks) {
  // For an empty file index_to returns before it reaches note_end_reached, so the count is set
  // here.
  if (size_ == 0) line_count_ = 0;
}

// Tries the cheap case first: a line whose end is in the block that holds its start is returned as
// a view into that block, without a copy. Other lines are gathered in scratch_. Either way the
// view lasts only as long as that storage is left alone.
Result<FileLineText> FileLines::read(std::uint64_t start, std::size_t most) {
  if (start >= size_) return fail(past_the_end());
  auto block = blocks_.block_at(start, size_);
  if (!block) return fail(block.error());
  // Bytes the file no longer has end the line there, and with it the file.
  if (block->bytes.empty()) return FileLineText{{}, size_};
  const std::string_view here = block->bytes.substr(start - block->start);
  // `feed <= most` lets a line of exactly `most` bytes through whole. A longer one falls through
  // to be cut, even though its end is already in sight.
  if (const auto feed = here.find('\n'); feed != std::string_view::npos && feed <= most) {
    if (scratch_.capacity() > kScratchKept) scratch_ = std::string();
    return FileLineText{without_carriage_return(here.substr(0, feed)), start + feed + 1};
  }
  // A block shorter than the block size ends the file just as reaching size_ does: there is
  // nothing after it to go on with.
  const bool last_block = block->end() >= size_ || block->bytes.size() < blocks_.block_size();
  if (last_block && here.size() <= most) return FileLineText{without_carriage_return(here), size_};

  // The line goes on past its block: gathered into the scratch buffer, a block at a time, up to
  // `most` bytes; past those its end is only looked for.
  scratch_.assign(here.substr(0, std::min(here.size(), most)));
  std::uint64_t at = block->end();
  std::uint64_t next = size_;
  while (at < size_ && scratch_.size() < most && !last_block) {
    block = blocks_.block_at(at, size_);
    if (!block) return fail(block.error());
    // With `most` 10 and 8 bytes gathered, room is 2: a line feed at 2 in this block completes the
    // line, one at 5 means two more bytes are taken and the line is cut.
    const std::size_t room = most - scratch_.size();
    if (const auto feed = block->bytes.find('\n'); feed != std::string_view::npos) {
      scratch_.append(block->bytes.substr(0, std::min(feed, room)));
      if (feed <= room) {
        next = at + feed + 1;
        return FileLineText{without_carriage_return(scratch_), next};
      }
      break;
    }
    scratch_.append(block->bytes.substr(0, std::min(block->bytes.size(), room)));
    // A short block is the last there is. If all of it fits, the line ends with the file;
    // otherwise scratch_ is now full and the cut below applies.
    if (block->bytes.size() < blocks_.block_size()) {
      if (block->bytes.size() <= room)
        return FileLineText{without_carriage_return(scratch_), size_};
      break;
    }
    at = block->end();
  }
  // With room left over, the loop ran to the end of the file without a line feed, so `next` is
  // still size_.
  if (scratch_.size() < most) return FileLineText{without_carriage_return(scratch_), next};
  // Cut at `most`: the rest of the line is not held, nor is its end looked for, unless the byte
  // after the cut ends it.
  const auto after = blocks_.block_at(start + scratch_.size(), size_);
  if (!after) return fail(after.error());
  const std::uint64_t cut_at = start + scratch_.size() - after->start;
  // The line is exactly `most` bytes long, its line feed falling just after them, so it is whole
  // and its carriage return goes.
  if (cut_at < after->bytes.size() && after->bytes[cut_at] == '\n') {
    return FileLineText{without_carriage_return(scratch_), start + scratch_.size() + 1};
  }
  if (start + scratch_.size() >= size_)
    return FileLineText{without_carriage_return(scratch_), size_};
  // A carriage return at the cut may be in the middle of the line, so it stays in the text.
  return FileLineText{scratch_, 0};
}

Result<std::uint64_t> FileLines::end_of_line(std::uint64_t start) {
  for (std::uint64_t at = start; at < size_;) {
    const auto block = blocks_.block_at(at, size_);
    if (!block) return fail(block.error());
    const std::string_view here =
        block->bytes.substr(std::min(at - block->start, block->bytes.size()));
    // No bytes where some were expected: without this the offset would stand still and the loop
    // would not end. The line then counts as running to size_.
    if (here.empty()) break;
    if (const auto feed = here.find('\n'); feed != std::string_view::npos) return at + feed;
    at += here.size();
  }
  return size_;
}

// Looks only at the bytes before `offset`, so a line feed at `offset` itself belongs to the line
// it ends. In "ab\ncd\n", offset 2 gives 0 and offset 5 gives 3.
Result<std::uint64_t> FileLines::start_of_line_at(std::uint64_t offset) {
  std::uint64_t at = std::min(offset, size_);
  while (at > 0) {
    // The block of the byte before `at`, since `at` may be a block's first byte and the search
    // goes on below it.
    const auto block = blocks_.block_at(at - 1, size_);
    if (!block) return fail(block.error());
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(at - block->start, block->bytes.size()));
    if (length == 0) return fail(file_shrank());
    if (const void* feed = ::memrchr(block->bytes.data(), '\n', length); feed != nullptr) {
      return block->start +
             static_cast<std::uint64_t>(static_cast<const char*>(feed) - block->bytes.data()) + 1;
    }
    at = block->start;
  }
  return 0;
}

std::optional<LinePlace> FileLines::first() const noexcept {
  if (size_ == 0) return std::nullopt;
  return LinePlace{0, 0};
}

Result<std::optional<LinePlace>> FileLines::next(const LinePlace& line) {
  const auto end = end_of_line(line.start);
  if (!end) return fail(end.error());
  // Covers both a last line without a line feed, where the end is size_, and one whose line feed
  // is the last byte. In the six bytes "ab\ncd\n", the line at 3 ends at 5, and 6 starts no line.
  if (*end + 1 >= size_) return std::nullopt;
  std::optional<std::uint64_t> number;
  if (line.number) number = *line.number + 1;
  return LinePlace{*end + 1, number};
}

Result<std::optional<LinePlace>> FileLines::previous(const LinePlace& line) {
  if (line.start == 0 || size_ == 0) return std::nullopt;
  // One byte back is the line feed that ends the line before, which start_of_line_at leaves out of
  // its search.
  const auto start = start_of_line_at(std::min(line.start, size_) - 1);
  if (!start) return fail(start.error());
  std::optional<std::uint64_t> number;
  if (line.number && *line.number > 0) number = *line.number - 1;
  return LinePlace{*start, number};
}

Result<std::optional<LinePlace>> FileLines::last() {
  if (size_ == 0) return std::nullopt;
  // If the last byte is a line feed it ends the last line, and starting from it skips it.
  const auto start = start_of_line_at(size_ - 1);
  if (!start) return fail(start.error());
  std::optional<std::uint64_t> number;
  if (line_count_) number = *line_count_ - 1;
  return LinePlace{*start, number};
}

Result<std::uint64_t> FileLines::feeds_between(std::uint64_t from, std::uint64_t to) {
  std::uint64_t feeds = 0;
  for (std::uint64_t at = from; at < to;) {
    const auto block = blocks_.block_at(at, size_);
    if (!block) return fail(block.error());
    const std::string_view here = block->bytes.substr(
        std::min(at - block->start, block->bytes.size()), static_cast<std::size_t>(to - at));
    if (here.empty()) return fail(file_shrank());
    feeds += count_line_feeds(here);
    at += here.size();
  }
  return feeds;
}

// A line's number is the count of line feeds before it. With a granule of 64, a start of 150 takes
// the stored count for byte 128 and adds the line feeds in [128, 150). The index must already
// reach `start`.
Result<std::uint64_t> FileLines::number_at(std::uint64_t start) {
  const std::uint64_t granule = start / layout_.granule;
  const std::uint64_t from = granule * layout_.granule;
  const auto feeds = feeds_between(from, start);
  if (!feeds) return fail(feeds.error());
  return feeds_before_[granule] + *feeds;
}

Result<LinePlace> FileLines::numbered(const LinePlace& line, WorkOptions work) {
  if (line.number) return line;
  if (auto indexed = index_to(line.start, work); !indexed) return fail(indexed.error());
  const auto number = number_at(std::min(line.start, indexed_end_));
  if (!number) return fail(number.error());
  return LinePlace{line.start, *number};
}

// Counts whole granules from the last border reached, so each call adds to what earlier ones
// indexed. The state is wound back to that border before the count, which keeps it consistent if
// the count fails.
Status FileLines::index_to(std::uint64_t offset, WorkOptions work) {
  const std::uint64_t target = std::min(offset, size_);
  if (indexed_end_ >= target) return {};
  const std::uint64_t granule = layout_.granule;
  // A granule the index ends inside (the file's end, before it grew) is counted again whole.
  const std::uint64_t from = indexed_end_ / granule * granule;
  // With a granule of 64 and the index ending at 100, counting restarts at 64 with two entries
  // kept, and the line feeds counted in [64, 100) are dropped from the total so they are not added
  // twice.
  feeds_before_.resize(from / granule + 1);
  feeds_indexed_ = feeds_before_.back();
  indexed_end_ = from;
  // Rounded up to a border, or to size_: from 64 with a target of 130 in a file of 250 bytes, this
  // is 192, two granules.
  const std::uint64_t to = std::min(size_, (target + granule - 1) / granule * granule);

  std::vector<std::uint32_t> counts((to - from + granule - 1) / granule);
  const CountLayout layout{layout_.granule, layout_.task_bytes, layout_.block,
                           layout_.bytes_per_thread};
  const auto reach = count_granules(fd(), from, to, counts, layout, work, size_);
  if (!reach) return fail(reach.error());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const std::uint64_t end = std::min(to, from + (i + 1) * granule);
    // A granule the count did not finish is left out, so that the index covers one unbroken
    // stretch from the start.
    if (end > reach->end) break;
    feeds_indexed_ += counts[i];
    indexed_end_ = end;
    // Only borders get an entry; a partial granule at the end of the file counts in feeds_indexed_
    // alone.
    if (end % granule == 0) feeds_before_.push_back(feeds_indexed_);
  }
  if (indexed_end_ == size_) {
    if (auto noted = note_end_reached(); !noted) return noted;
  }
  // Asked before `stopped`: a count that was stopped after passing the target has still done what
  // the caller wanted.
  if (indexed_end_ >= target) return {};
  if (reach->stopped) return fail(Error::of_kind(ErrorKind::Interrupted, "stopped"));
  return fail(file_shrank());
}

Status FileLines::note_end_reached() {
  if (size_ == 0) {
    line_count_ = 0;
    return {};
  }
  const auto block = blocks_.block_at(size_ - 1, size_);
  if (!block) return fail(block.error());
  const std::uint64_t last = size_ - 1 - block->start;
  if (last >= block->bytes.size()) return fail(file_shrank());
  // A last line without a line feed is counted too: "a\nb" has one line feed and two lines,
  // "a\nb\n" has two of each.
  line_count_ = feeds_indexed_ + (block->bytes[last] == '\n' ? 0 : 1);
  return {};
}

Result<std::optional<LinePlace>> FileLines::line(std::uint64_t number, WorkOptions work) {
  if (number == 0) return first();
  // Line `number` starts past the line feed of that count. The index grows by a guess from the
  // lines' mean length so far, and twice as far each time the guess falls short.
  std::uint64_t step = kFirstLookAhead;
  while (feeds_indexed_ < number && indexed_end_ < size_) {
    std::uint64_t guess = step;
    if (feeds_indexed_ > 0) {
      const long double mean = static_cast<long double>(indexed_end_) / feeds_indexed_;
      const long double bytes = mean * static_cast<long double>(number - feeds_indexed_) * 1.1L;
      // Compared before the cast, so that a huge line number cannot give a value too large for the
      // integer.
      guess = bytes >= static_cast<long double>(size_)
                  ? size_
                  : std::max(guess, static_cast<std::uint64_t>(bytes));
    }
    if (auto indexed = index_to(indexed_end_ + std::min(guess, size_), work); !indexed) {
      return fail(indexed.error());
    }
    step *= 2;
  }
  if (feeds_indexed_ < number) return std::nullopt;

  const auto above = std::upper_bound(feeds_before_.begin(), feeds_before_.end(), number - 1);
  const std::size_t granule = static_cast<std::size_t>(above - feeds_before_.begin()) - 1;
  std::uint64_t wanted = number - feeds_before_[granule];
  for (std::uint64_t at = granule * layout_.granule; at < indexed_end_;) {
    const auto block = blocks_.block_at(at, size_);
    if (!block) return fail(block.error());
    const std::string_view here =
        block->bytes.substr(std::min(at - block->start, block->bytes.size()));
    if (here.empty()) break;
    if (const std::size_t feed = find_line_feed(here, wanted); feed != std::string_view::npos) {
      // The line feed of that count is the file's last byte, so no line follows it.
      if (at + feed + 1 >= size_) return std::nullopt;
      return LinePlace{at + feed + 1, number};
    }
    at += here.size();
  }
  return fail(file_shrank());
}

Result<std::uint64_t> FileLines::count_lines(WorkOptions work) {
  if (auto indexed = index_to(size_, work); !indexed) return fail(indexed.error());
  return *line_count_;
}

// Leaves the single 0 entry that index_to and `line` rely on. size_ must already hold the new
// size, as an empty file's count is set from it.
void FileLines::forget_index() noexcept {
  feeds_before_.assign(1, 0);
  indexed_end_ = 0;
  feeds_indexed_ = 0;
  line_count_.reset();
  if (size_ == 0) line_count_ = 0;
}

Result<FileChange> FileLines::refresh() {
  struct stat status {};
  if (::fstat(file_.get(), &status) != 0) return fail_errno();
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size < size_) {
    size_ = size;
    blocks_.forget_from(0);
    forget_index();
    return FileChange::Truncated;
  }
  if (size == size_) return FileChange::None;
  size_ = size;
  // The index stays, since the bytes it covers still hold, but the number of lines does not:
  // index_to works it out again at the new end.
  line_count_.reset();
  return FileChange::Grew;
}

}  // namespace scrivel
