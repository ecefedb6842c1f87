// SPDX-License-Identifier: MIT
// The entry encoding: a fixed header (magic, version, key, payload size, payload checksum), then
// the payload in unsigned LEB128 numbers: the table of formats used, then every line's runs.
// A run is its row of the format table shifted left by one, with the low bit set when a gap
// follows (runs mostly start where the last one ended), then the gap if any, then its length:
// two bytes for most runs.
#include "entry.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace tinct {
namespace {

constexpr std::string_view kMagic = "tinctrun";
constexpr std::size_t kHeaderSize = kEntryHeaderSize;
static_assert(kHeaderSize == kMagic.size() + 4 + 16 + 8 + 8);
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
  std::size_t position() const { return pos_; }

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

std::uint64_t checksum(std::string_view payload) {
  return XXH3_64bits(payload.data(), payload.size());
}

std::string name_key(std::string_view definition, std::string_view format) {
  std::string key(definition);
  key += '\0';
  key += format;
  return key;
}

}  // namespace

EntryEncoder::EntryEncoder(std::span<const FormatName> formats)
    : formats_(formats), row_of_(formats.size(), UINT32_MAX), ids_{0} {
  // Row 0 is always plain text.
  if (!row_of_.empty()) row_of_[0] = 0;
}

void EntryEncoder::add(const FileRuns& runs, std::string& out) {
  // Each line is encoded into a scratch buffer of room enough and appended whole.
  constexpr std::size_t kMaxRunBytes = 5 + 5 + 5;  // head, gap, length: each under 2^35
  for (std::size_t line = 0; line < runs.lines(); ++line) {
    const auto line_runs = runs.line(line);
    const std::size_t room = kMaxNumberBytes + line_runs.size() * kMaxRunBytes;
    if (line_bytes_.size() < room) line_bytes_.resize(room);
    char* at = put_number(line_bytes_.data(), line_runs.size());
    std::uint64_t end = 0;
    for (const Run& run : line_runs) {
      if (run.format < row_of_.size() && row_of_[run.format] == UINT32_MAX) {
        row_of_[run.format] = static_cast<std::uint32_t>(ids_.size());
        ids_.push_back(run.format);
      }
      // Runs come in order from the library; one that starts before the last one ended is
      // stored as starting there, which the layout reads the same way.
      const std::uint64_t start = std::max<std::uint64_t>(run.offset, end);
      const std::uint64_t run_end = std::max<std::uint64_t>(start, run.offset + run.length);
      const std::uint64_t row = run.format < row_of_.size() ? row_of_[run.format] : 0;
      const std::uint64_t gap = start - end;
      at = put_number(at, row << 1 | (gap != 0 ? 1 : 0));
      if (gap != 0) at = put_number(at, gap);
      at = put_number(at, run_end - start);
      end = run_end;
    }
    out.append(line_bytes_.data(), at);
  }
  lines_ += runs.lines();
  runs_ += runs.runs.size();
}

std::string EntryEncoder::payload_head() const {
  std::string head;
  put_number(head, ids_.size());
  for (const std::uint16_t id : ids_) {
    const FormatName plain;
    const FormatName& name = id < formats_.size() && id != 0 ? formats_[id] : plain;
    put_text(head, name.definition);
    put_text(head, name.format);
  }
  put_number(head, lines_);
  put_number(head, runs_);
  return head;
}

std::string entry_header(const CacheKey& key, std::uint64_t payload_size,
                         std::uint64_t payload_checksum) {
  std::string header(kMagic);
  put_fixed(header, kEntryVersion, 4);
  header.append(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size());
  put_fixed(header, payload_size, 8);
  put_fixed(header, payload_checksum, 8);
  return header;
}

PayloadChecksum::PayloadChecksum() : state_(XXH3_createState()) {
  if (state_ == nullptr) throw std::bad_alloc();
  XXH3_64bits_reset(state_);
}

PayloadChecksum::~PayloadChecksum() {
  XXH3_freeState(state_);
}

void PayloadChecksum::add(std::string_view bytes) {
  XXH3_64bits_update(state_, bytes.data(), bytes.size());
}

std::uint64_t PayloadChecksum::value() const {
  return XXH3_64bits_digest(state_);
}

std::string encode_entry(const CacheKey& key, const FileRuns& runs,
                         std::span<const FormatName> formats) {
  EntryEncoder encoder(formats);
  std::string lines;
  lines.reserve(runs.runs.size() * 2 + runs.lines() + 4096);
  encoder.add(runs, lines);
  const std::string payload = encoder.payload_head() + lines;
  return entry_header(key, payload.size(), checksum(payload)) + payload;
}

namespace {

// Pieces of this many runs at least are handed over while an entry is read.
constexpr std::size_t kPieceRuns = 1 << 16;
constexpr std::size_t kChecksumBlock = 1 << 20;

// Decodes `lines` lines of `total` runs from `in`, which starts `offset` bytes into the entry, in
// pieces handed to the sink when `deliver`; false on anything unsound.
bool decode_lines(Reader& in, std::size_t offset, std::span<const std::uint16_t> ids,
                  std::size_t lines, std::uint64_t total, const EntryPieces& pieces, bool deliver) {
  FileRuns piece;
  std::size_t first = 0, released = offset;
  std::uint64_t seen = 0;
  const auto hand_over = [&] {
    if (deliver && !pieces.sink(first, piece)) return false;
    first += piece.lines();
    seen += piece.runs.size();
    piece.runs.clear();
    piece.starts.clear();
    if (pieces.release) pieces.release(released, offset + in.position());
    released = offset + in.position();
    return true;
  };
  for (std::size_t line = 0; line < lines && in.ok(); ++line) {
    piece.starts.push_back(static_cast<std::uint32_t>(piece.runs.size()));
    const std::uint64_t count = in.number();
    if (count > total - seen - piece.runs.size()) return false;
    std::uint64_t end = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t head = in.number();
      const std::uint64_t gap = (head & 1) != 0 ? in.number() : 0;
      const std::uint64_t length = in.number();
      const std::uint64_t row = head >> 1;
      // Each part is checked before it is added, so no sum can wrap round.
      if (!in.ok() || row >= ids.size() || gap > UINT32_MAX || length > UINT32_MAX) return false;
      const std::uint64_t start = end + gap;
      end = start + length;
      if (end > UINT32_MAX) return false;
      piece.runs.push_back(
          {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start), ids[row]});
    }
    // A sink that wants no more ends the pass; the entry was sound.
    if (piece.runs.size() >= kPieceRuns && !hand_over()) return true;
  }
  if (!in.ok() || !in.at_end() || seen + piece.runs.size() != total) return false;
  if (piece.lines() > 0) hand_over();
  return true;
}

}  // namespace

bool decode_entry(std::string_view entry, const CacheKey& key, std::span<const FormatName> formats,
                  std::size_t lines, const EntryPieces& pieces) {
  Reader header(entry.substr(0, kHeaderSize));
  if (header.bytes(kMagic.size()) != kMagic || header.fixed(4) != kEntryVersion) return false;
  if (header.bytes(key.bytes.size()) !=
      std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size())) {
    return false;
  }
  const std::uint64_t payload_size = header.fixed(8);
  const std::uint64_t expected_checksum = header.fixed(8);
  if (!header.ok() || entry.size() - kHeaderSize != payload_size) return false;
  const std::string_view payload = entry.substr(kHeaderSize);
  PayloadChecksum sum;
  for (std::size_t at = 0; at < payload.size(); at += kChecksumBlock) {
    sum.add(payload.substr(at, kChecksumBlock));
    if (pieces.release) {
      pieces.release(kHeaderSize + at, kHeaderSize + std::min(payload.size(), at + kChecksumBlock));
    }
  }
  if (sum.value() != expected_checksum) return false;

  std::unordered_map<std::string, std::uint16_t> id_of;
  for (std::size_t id = 1; id < formats.size(); ++id) {
    if (!formats[id].format.empty()) {
      id_of.emplace(name_key(formats[id].definition, formats[id].format),
                    static_cast<std::uint16_t>(id));
    }
  }
  Reader in(payload);
  const std::uint64_t rows = in.number();
  if (rows > in.left() / 2) return false;
  std::vector<std::uint16_t> ids;
  ids.reserve(rows);
  for (std::uint64_t row = 0; row < rows && in.ok(); ++row) {
    const auto definition = in.text();
    const auto format = in.text();
    if (definition.empty() && format.empty()) {
      ids.push_back(0);
      continue;
    }
    const auto found = id_of.find(name_key(definition, format));
    if (found == id_of.end()) return false;
    ids.push_back(found->second);
  }

  if (in.number() != lines) return false;
  const std::uint64_t total = in.number();
  if (!in.ok() || total > in.left() / kMinRunBytes) return false;
  // The whole entry is checked before its first piece goes out: an entry is used whole or not
  // at all.
  const std::size_t lines_at = kHeaderSize + (payload.size() - in.left());
  Reader check(entry.substr(lines_at));
  if (!decode_lines(check, lines_at, ids, lines, total, pieces, false)) return false;
  if (!pieces.sink) return true;
  Reader deliver(entry.substr(lines_at));
  return decode_lines(deliver, lines_at, ids, lines, total, pieces, true);
}

std::optional<FileRuns> decode_entry(std::string_view entry, const CacheKey& key,
                                     std::span<const FormatName> formats, std::size_t lines) {
  FileRuns runs;
  const EntryPieces pieces{.sink = [&runs](std::size_t, const FileRuns& piece) {
    runs.add_lines(piece, 0, piece.lines());
    return true;
  }};
  if (!decode_entry(entry, key, formats, lines, pieces)) return std::nullopt;
  return runs;
}

}  // namespace tinct
