// SPDX-License-Identifier: MIT
// Reading an entry back without holding it whole: its header and its end (the counts and styles)
// first, then its lines a block at a time, twice. The first pass checks every number and the
// payload's checksum, noting a digest of each block; the second hands the runs over, each block
// checked against its digest before any of it is used. Every number is checked as it is read,
// so no entry, however made, reads out of bounds or hands over an impossible run.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cache_entry.hpp"

namespace tinct {
namespace {

// The fewest payload bytes one run takes: two numbers of one byte each.
constexpr std::size_t kMinRunBytes = 2;
// At most this many format rows: runs carry them in 16 bits.
constexpr std::uint64_t kMaxRows = UINT16_MAX + 1ull;
// A number takes at most this many bytes.
constexpr std::size_t kMaxNumberBytes = 10;
// The end of a sound entry holds at most kMaxRows short SGR sequences: far less than this.
constexpr std::uint64_t kMaxEndBytes = 16 << 20;
// The lines part is read this many bytes at a time.
constexpr std::size_t kBlock = 1 << 20;

// Reads what the encoder wrote, from memory; any overrun or overlong number leaves it failed,
// and a failed reader gives only zeros.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == data_.size(); }
  std::size_t left() const { return data_.size() - pos_; }

  std::uint64_t fixed(unsigned bytes) {
    if (!ok_ || left() < bytes) return fail();
    std::uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
      value |= std::uint64_t{static_cast<unsigned char>(data_[pos_ + i])} << (8 * i);
    }
    pos_ += bytes;
    return value;
  }

  std::uint64_t number() {
    // Most numbers of an entry fit in one byte.
    if (pos_ < data_.size() && static_cast<unsigned char>(data_[pos_]) < 0x80) {
      return static_cast<unsigned char>(data_[pos_++]);
    }
    std::uint64_t value = 0;
    for (unsigned shift = 0; ok_ && shift < 64 && pos_ < data_.size(); shift += 7) {
      const auto byte = static_cast<unsigned char>(data_[pos_++]);
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) return value;
    }
    return fail();
  }

  std::string_view bytes(std::size_t count) {
    if (!ok_ || left() < count) {
      fail();
      return {};
    }
    const auto piece = data_.substr(pos_, count);
    pos_ += count;
    return piece;
  }

  std::string_view text() { return bytes(number()); }

  // Makes the bytes from the reader's place on the start of `data`, which holds them and more.
  void moved_to(std::string_view data) {
    data_ = data;
    pos_ = 0;
  }
  std::size_t place() const { return pos_; }

 private:
  std::uint64_t fail() {
    ok_ = false;
    return 0;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The lines part of an entry, read through `read` a block at a time into a window that always
// holds a whole number unless the part ends first. With `digests` empty, each block's digest is
// noted there (and the block added to `checksum`); else each block is checked against its note,
// and one that does not match, or cannot be read, leaves the reader `changed`.
class LinesReader {
 public:
  LinesReader(const EntryReader& read, std::uint64_t offset, std::uint64_t size,
              std::vector<XXH64_hash_t>& digests, XXH3_state_t* checksum)
      : read_(read),
        offset_(offset),
        size_(size),
        noting_(digests.empty()),
        digests_(digests),
        checksum_(checksum),
        in_(std::string_view()) {
    more();
  }

  bool ok() const { return in_.ok() && !changed_; }
  bool changed() const { return changed_; }
  bool at_end() const { return next_ == size_ && in_.at_end(); }

  std::uint64_t number() {
    if (window_.size() - in_.place() < kMaxNumberBytes && next_ < size_) more();
    return in_.number();
  }

 private:
  // Moves what is left to the front and reads the next block after it.
  void more() {
    const std::size_t left = window_.size() - in_.place();
    window_.erase(0, window_.size() - left);
    const std::size_t block =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size_ - next_));
    window_.resize(left + block);
    if (block != 0 && !read_(offset_ + next_, window_.data() + left, block)) {
      changed_ = true;
      window_.resize(left);
    } else if (block != 0) {
      const XXH64_hash_t digest = XXH3_64bits(window_.data() + left, block);
      const std::size_t index = static_cast<std::size_t>(next_ / kBlock);
      if (noting_) {
        digests_.push_back(digest);
        XXH3_64bits_update(checksum_, window_.data() + left, block);
      } else if (index >= digests_.size() || digests_[index] != digest) {
        changed_ = true;
      }
      next_ += block;
    }
    in_.moved_to(changed_ ? std::string_view() : std::string_view(window_));
  }

  const EntryReader& read_;
  const std::uint64_t offset_, size_;
  const bool noting_;
  std::vector<XXH64_hash_t>& digests_;
  XXH3_state_t* checksum_;
  std::string window_;
  std::uint64_t next_ = 0;  // of the lines part, read so far
  bool changed_ = false;
  Reader in_;
};

// Whether `style` is nothing but SGR sequences, ESC "[" digits and semicolons then "m", one
// after another: the only bytes of its own a layout writes to the terminal. Anything else in
// an entry (another control sequence, a line end) would act on the terminal or break the rows.
bool is_sgr_only(std::string_view style) {
  while (!style.empty()) {
    if (!style.starts_with("\x1b[")) return false;
    const auto end = style.find_first_not_of("0123456789;", 2);
    if (end == std::string_view::npos || style[end] != 'm') return false;
    style.remove_prefix(end + 1);
  }
  return true;
}

// What an entry's header and end say, once checked.
struct EntryEnd {
  Styles styles;
  std::uint64_t lines_offset = 0, lines_size = 0;
  std::uint64_t checksum = 0;
  std::string end;          // the payload after the lines part
  std::uint64_t total = 0;  // runs
};

std::optional<EntryEnd> read_end(const EntryReader& read, std::uint64_t size, const CacheKey& key,
                                 std::size_t lines) {
  std::string head(kEntryHeaderSize, '\0');
  if (size < kEntryHeaderSize || !read(0, head.data(), head.size())) return {};
  Reader header(head);
  if (header.bytes(kEntryMagic.size()) != kEntryMagic || header.fixed(4) != kEntryVersion) {
    return {};
  }
  if (header.bytes(key.bytes.size()) !=
      std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size())) {
    return {};
  }
  EntryEnd checked;
  const std::uint64_t payload_size = header.fixed(8);
  checked.checksum = header.fixed(8);
  checked.lines_size = header.fixed(8);
  checked.lines_offset = kEntryHeaderSize;
  if (!header.ok() || size - kEntryHeaderSize != payload_size ||
      checked.lines_size > payload_size || payload_size - checked.lines_size > kMaxEndBytes) {
    return {};
  }
  checked.end.resize(payload_size - checked.lines_size);
  if (!read(kEntryHeaderSize + checked.lines_size, checked.end.data(), checked.end.size())) {
    return {};
  }
  Reader end(checked.end);
  if (end.number() != lines) return {};
  checked.total = end.number();
  Styles& styles = checked.styles;
  for (auto* text :
       {&styles.gutter, &styles.control, &styles.bold, &styles.end_bold, &styles.reset}) {
    *text = end.text();
    if (!is_sgr_only(*text)) return {};
  }
  const std::uint64_t rows = end.number();
  if (!end.ok() || rows == 0 || rows > kMaxRows || rows > end.left()) return {};
  styles.formats.reserve(rows);
  for (std::uint64_t row = 0; row < rows && end.ok(); ++row) {
    styles.formats.emplace_back(end.text());
    if (!is_sgr_only(styles.formats.back())) return {};
  }
  if (!end.ok() || !end.at_end()) return {};
  if (checked.total > checked.lines_size / kMinRunBytes) return {};
  return checked;
}

// Reads the lines part for `lines` lines, checking every number. With `pieces`, the runs go to
// its sink every kPieceLines lines; false on the first fault, or once the sink wants no more.
constexpr std::size_t kPieceLines = 4096;
bool read_lines(LinesReader& in, const EntryEnd& checked, std::size_t lines,
                const EntryPieces* pieces) {
  const auto rows = checked.styles.formats.size();
  FileRuns piece;
  std::size_t first = 0;
  std::uint64_t seen = 0;
  const auto hand_over = [&](std::size_t end) {
    const bool more = pieces->sink(first, piece);
    first = end;
    piece.runs.clear();
    piece.starts.clear();
    return more;
  };
  for (std::size_t line = 0; line < lines && in.ok(); ++line) {
    if (pieces != nullptr) piece.starts.push_back(static_cast<std::uint32_t>(piece.runs.size()));
    const std::uint64_t count = in.number();
    if (count > checked.total - seen) return false;
    seen += count;
    std::uint64_t run_end = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t head = in.number();
      const std::uint64_t gap = (head & 1) != 0 ? in.number() : 0;
      const std::uint64_t length = in.number();
      const std::uint64_t row = head >> 1;
      // Each part is checked before it is added, so no sum can wrap round.
      if (!in.ok() || row >= rows || gap > UINT32_MAX || length > UINT32_MAX) return false;
      const std::uint64_t start = run_end + gap;
      run_end = start + length;
      if (run_end > UINT32_MAX) return false;
      if (pieces != nullptr) {
        piece.runs.push_back({static_cast<std::uint32_t>(start),
                              static_cast<std::uint32_t>(run_end - start),
                              static_cast<std::uint16_t>(row)});
      }
    }
    if (pieces != nullptr && piece.lines() == kPieceLines && !hand_over(line + 1)) return false;
  }
  if (!in.ok() || !in.at_end() || seen != checked.total) return false;
  return pieces == nullptr || piece.lines() == 0 || hand_over(lines);
}

}  // namespace

EntryLoad decode_entry(const EntryReader& read, std::uint64_t size, const CacheKey& key,
                       std::size_t lines, const EntryPieces& pieces) {
  const auto checked = read_end(read, size, key, lines);
  if (!checked) return EntryLoad::Miss;
  // The first pass checks every line and the checksum, so nothing is handed over from an
  // unsound entry.
  std::vector<XXH64_hash_t> digests;
  XXH3_state_t* checksum = XXH3_createState();
  if (checksum == nullptr) throw std::bad_alloc();
  XXH3_64bits_reset(checksum);
  bool sound = false;
  {
    LinesReader in(read, checked->lines_offset, checked->lines_size, digests, checksum);
    sound = read_lines(in, *checked, lines, nullptr);
  }
  XXH3_64bits_update(checksum, checked->end.data(), checked->end.size());
  sound = sound && XXH3_64bits_digest(checksum) == checked->checksum;
  XXH3_freeState(checksum);
  if (!sound) return EntryLoad::Miss;
  pieces.begin(checked->styles);
  // The second pass ends early when the sink wants no more; the entry was sound all the same,
  // unless it was no longer what the first pass read.
  LinesReader in(read, checked->lines_offset, checked->lines_size, digests, nullptr);
  read_lines(in, *checked, lines, &pieces);
  return in.changed() ? EntryLoad::Broken : EntryLoad::Hit;
}

bool decode_entry(std::string_view entry, const CacheKey& key, std::size_t lines,
                  const EntryPieces& pieces) {
  const EntryReader in_memory = [entry](std::uint64_t offset, char* out, std::size_t size) {
    if (offset > entry.size() || size > entry.size() - offset) return false;
    std::memcpy(out, entry.data() + offset, size);
    return true;
  };
  return decode_entry(in_memory, entry.size(), key, lines, pieces) == EntryLoad::Hit;
}

EntryPieces gather_into(CachedFile& file) {
  return {
      .begin = [&file](const Styles& styles) { file.styles = styles; },
      .sink =
          [&file](std::size_t, FileRuns& runs) {
            file.runs.add_lines(runs, 0, runs.lines());
            return true;
          },
  };
}

std::optional<CachedFile> decode_entry(std::string_view entry, const CacheKey& key,
                                       std::size_t lines) {
  CachedFile file;
  if (!decode_entry(entry, key, lines, gather_into(file))) return {};
  return file;
}

}  // namespace tinct
