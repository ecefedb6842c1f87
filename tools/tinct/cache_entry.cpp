// SPDX-License-Identifier: MIT
// The entry encoding (its decoding is in cache_entry_decode.cpp): a fixed header (magic, version,
// key, payload size, payload checksum, size of the lines part), then the payload in unsigned LEB128
// numbers: every line's runs, then the counts, the frame's styles and the format rows. A run is its
// format row shifted left by one, with the low bit set when a gap follows (runs mostly start where
// the last one ended), then the gap if any, then its length: two bytes for most runs. The rows come
// last, so that an entry can be written line by line as the runs are made.
#include "cache_entry.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace tinct {
namespace {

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

// Head, gap, length: each under 2^35.
constexpr std::size_t kMaxRunBytes = 5 + 5 + 5;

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
  std::string header(kEntryMagic);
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

}  // namespace tinct
