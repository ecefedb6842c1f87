// SPDX-License-Identifier: MIT
// The entry encoding: a fixed header (magic, version, key, payload size, payload checksum, size
// of the lines part), then the payload in unsigned LEB128 numbers: every line's runs, then the
// counts, the frame's styles and the format rows. A run is its format row shifted left by one,
// with the low bit set when a gap follows (runs mostly start where the last one ended), then the
// gap if any, then its length: two bytes for most runs. The rows come last, so that an entry can
// be written line by line as the runs are made.
#include "cache_entry.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace tinct {
namespace {

constexpr std::string_view kMagic = "tinctrun";
// The fewest payload bytes one run takes: two numbers of one byte each.
constexpr std::size_t kMinRunBytes = 2;

void put_fixed(std::string& out, std::uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Writes `value` at `out` and returns the end: at most kMaxNumberBytes bytes.
constexpr std::size_t kMaxNumberBytes = 10;
char* put_number(char* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

void put_number(std::string& out, std::uint64_t value) {
  char bytes[kMaxNumberBytes];
  out.append(bytes, put_number(bytes, value));
}

void put_text(std::string& out, std::string_view text) {
  put_number(out, text.size());
  out += text;
}

// Reads what put_number and put_text wrote; any overrun or overlong number leaves it failed,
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
    return long_number();
  }

  std::uint64_t long_number() {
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

 private:
  std::uint64_t fail() {
    ok_ = false;
    return 0;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// At most this many format rows: runs carry them in 16 bits.
constexpr std::uint64_t kMaxRows = UINT16_MAX + 1ull;
// Head, gap, length: each under 2^35.
constexpr std::size_t kMaxRunBytes = 5 + 5 + 5;

std::uint64_t checksum(std::string_view payload) {
  return XXH3_64bits(payload.data(), payload.size());
}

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

}  // namespace

EntryEncoder::EntryEncoder(const CacheKey& key, const Styles& styles)
    : key_(key),
      styles_(&styles),
      row_of_(std::max<std::size_t>(styles.formats.size(), 1), UINT32_MAX),
      ids_{0},
      checksum_(XXH3_createState()) {
  if (checksum_ == nullptr) throw std::bad_alloc();
  XXH3_64bits_reset(checksum_);
  row_of_[0] = 0;
}

EntryEncoder::EntryEncoder(EntryEncoder&& other) noexcept
    : key_(other.key_),
      styles_(other.styles_),
      row_of_(std::move(other.row_of_)),
      ids_(std::move(other.ids_)),
      waiting_(std::move(other.waiting_)),
      lines_(other.lines_),
      runs_(other.runs_),
      lines_size_(other.lines_size_),
      end_size_(other.end_size_),
      checksum_(std::exchange(other.checksum_, nullptr)) {}

EntryEncoder::~EntryEncoder() {
  if (checksum_ != nullptr) XXH3_freeState(checksum_);
}

void EntryEncoder::line(std::span<const Run> runs) {
  // Each line is encoded into room enough at the end and cut to what it took.
  const std::size_t before = waiting_.size();
  waiting_.resize(before + kMaxNumberBytes + runs.size() * kMaxRunBytes);
  char* const start = waiting_.data() + before;
  char* out = put_number(start, runs.size());
  std::uint64_t end = 0;
  for (const Run& run : runs) {
    // Runs come in order from the library; one that starts before the last one ended is
    // stored as starting there, which the layout reads the same way.
    const std::uint64_t first = std::max<std::uint64_t>(run.offset, end);
    const std::uint64_t run_end = std::max<std::uint64_t>(first, run.offset + run.length);
    // A format the styles lack prints as plain text, as the layout shows it.
    std::uint64_t row = 0;
    if (run.format < row_of_.size()) {
      if (row_of_[run.format] == UINT32_MAX) {
        row_of_[run.format] = static_cast<std::uint32_t>(ids_.size());
        ids_.push_back(run.format);
      }
      row = row_of_[run.format];
    }
    const std::uint64_t gap = first - end;
    out = put_number(out, row << 1 | (gap != 0 ? 1 : 0));
    if (gap != 0) out = put_number(out, gap);
    out = put_number(out, run_end - first);
    end = run_end;
  }
  const auto used = static_cast<std::size_t>(out - start);
  waiting_.resize(before + used);
  ++lines_;
  runs_ += runs.size();
  lines_size_ += used;
}

void EntryEncoder::end() {
  const std::size_t before = waiting_.size();
  put_number(waiting_, lines_);
  put_number(waiting_, runs_);
  for (const auto* text :
       {&styles_->gutter, &styles_->control, &styles_->bold, &styles_->end_bold, &styles_->reset}) {
    put_text(waiting_, *text);
  }
  put_number(waiting_, ids_.size());
  for (const std::uint16_t id : ids_) {
    put_text(waiting_, id < styles_->formats.size() ? styles_->formats[id] : std::string_view{});
  }
  end_size_ += waiting_.size() - before;
}

std::string EntryEncoder::take() {
  XXH3_64bits_update(checksum_, waiting_.data(), waiting_.size());
  std::string taken;
  taken.swap(waiting_);
  return taken;
}

std::string EntryEncoder::header() const {
  std::string header(kMagic);
  put_fixed(header, kEntryVersion, 4);
  header.append(reinterpret_cast<const char*>(key_.bytes.data()), key_.bytes.size());
  put_fixed(header, size(), 8);
  put_fixed(header, XXH3_64bits_digest(checksum_), 8);
  put_fixed(header, lines_size_, 8);
  return header;
}

std::string encode_entry(const CacheKey& key, const FileRuns& runs, const Styles& styles) {
  EntryEncoder encoder(key, styles);
  for (std::size_t line = 0; line < runs.lines(); ++line) encoder.line(runs.line(line));
  encoder.end();
  const std::string payload = encoder.take();
  return encoder.header() + payload;
}

namespace {

// The parts of an entry that passed the checks of its header, checksum and end.
struct CheckedEntry {
  Styles styles;
  std::string_view lines;   // the lines part of the payload
  std::uint64_t total = 0;  // runs
};

std::optional<CheckedEntry> check_entry(std::string_view entry, const CacheKey& key,
                                        std::size_t lines) {
  Reader header(entry.substr(0, kEntryHeaderSize));
  if (header.bytes(kMagic.size()) != kMagic || header.fixed(4) != kEntryVersion) return {};
  if (header.bytes(key.bytes.size()) !=
      std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size())) {
    return {};
  }
  const std::uint64_t payload_size = header.fixed(8);
  const std::uint64_t expected_checksum = header.fixed(8);
  const std::uint64_t lines_size = header.fixed(8);
  if (!header.ok() || entry.size() - kEntryHeaderSize != payload_size ||
      lines_size > payload_size) {
    return {};
  }
  const std::string_view payload = entry.substr(kEntryHeaderSize);
  if (checksum(payload) != expected_checksum) return {};

  CheckedEntry checked;
  Reader end(payload.substr(lines_size));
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
  checked.lines = payload.substr(0, lines_size);
  if (checked.total > checked.lines.size() / kMinRunBytes) return {};
  return checked;
}

// Reads the lines part of `checked` for `lines` lines, checking every number. With `pieces`,
// the runs go to its sink every kPieceLines lines; false on the first fault, or once the sink
// wants no more.
constexpr std::size_t kPieceLines = 4096;
bool read_lines(const CheckedEntry& checked, std::size_t lines, const EntryPieces* pieces) {
  const auto rows = checked.styles.formats.size();
  Reader in(checked.lines);
  FileRuns piece;
  std::size_t first = 0;
  std::uint64_t seen = 0;
  const auto hand_over = [&](std::size_t end) {
    const bool more = pieces->sink(first, piece);
    if (pieces->release) pieces->release(checked.lines.size() - in.left());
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

bool decode_entry(std::string_view entry, const CacheKey& key, std::size_t lines,
                  const EntryPieces& pieces) {
  const auto checked = check_entry(entry, key, lines);
  // A first pass checks every line, so nothing is handed over from an unsound entry.
  if (!checked || !read_lines(*checked, lines, nullptr)) return false;
  pieces.begin(checked->styles);
  // The second pass ends early when the sink wants no more; the entry was sound all the same.
  read_lines(*checked, lines, &pieces);
  return true;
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
