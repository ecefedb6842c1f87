// SPDX-License-Identifier: MIT
// Pieces of a held text are views of it; pieces of a file are read with pread a digest block at
// a time, every block checked against its digest before any of its bytes are used, and decoded.
#include "source_text.hpp"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "scrivel/base/system_io.hpp"

namespace tinct {

// Serves a text through one set of offsets, whether it lies in a string in memory or in a file
// known by its descriptor and the results of a first scan. Copies of a file's text share one
// state, and with it the descriptor and the first failure. Callers find line borders with
// line_start or end_of_lines and pass them to read, which widens the range to whole digest blocks,
// checks them and decodes only the part asked for. Offsets into a file count its undecoded bytes,
// so a decoded piece can differ in length from its range.
struct Text::File {
  File(int fd, bool owned, std::uint64_t base, const Marked& marked, FileScan scan,
       std::string head)
      : fd(fd),
        owned(owned),
        base(base),
        encoding(marked.encoding),
        begin(std::min(marked.mark, scan.size)),
        scan(std::move(scan)),
        head(std::move(head)) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (owned) ::close(fd);
  }

  // Records `error` as the text's failure unless one came first; the failure.
  scrivel::Error fail(scrivel::Error error) {
    // The returned copy is made while the lock is still held, so callers racing to report
    // different errors all get the one stored first.
    const std::lock_guard lock(mutex);
    if (!failure) failure = std::move(error);
    return *failure;
  }

  const int fd;
  const bool owned;
  const std::uint64_t base;
  const Encoding encoding;
  // Declared before `scan` because members are initialised in this order: the constructor reads
  // the size from its parameter before that is moved from.
  const std::size_t begin;
  const FileScan scan;
  const std::string head;
  // Guards `failure` alone. The other members are const, and pread leaves the descriptor's file
  // position untouched, so reads need no lock.
  std::mutex mutex;
  std::optional<scrivel::Error> failure;
};

namespace {

// Reads `size` bytes at `offset` into `out`; the bytes read.
scrivel::Result<std::size_t> read_at(int fd, std::uint64_t offset, char* out, std::size_t size) {
  // pread may return less than was asked for, hence the loop; a result below `size` means that the
  // file ended there.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = scrivel::retry_interrupted(
        [&] { return ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done)); });
    if (n < 0) return scrivel::fail_errno();
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

XXH128_hash_t combined(std::size_t size, const std::vector<XXH128_hash_t>& digests) {
  XXH3_state_t* state = XXH3_createState();
  if (state == nullptr) throw std::bad_alloc();
  XXH3_128bits_reset(state);
  const std::uint64_t bytes = size;
  XXH3_128bits_update(state, &bytes, sizeof bytes);
  for (const auto& digest : digests) {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, digest);
    XXH3_128bits_update(state, canonical.digest, sizeof canonical.digest);
  }
  const XXH128_hash_t digest = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  return digest;
}

}  // namespace

Text::Text(Decoded decoded)
    : binary_(decoded.binary),
      lines_(decoded.lines),
      held_(std::make_shared<const std::string>(std::move(decoded.utf8))) {}

Text Text::of_file(int fd, bool owned, std::uint64_t base, const Marked& marked, FileScan scan,
                   std::string head) {
  Text text;
  text.file_ = std::make_shared<File>(fd, owned, base, marked, std::move(scan), std::move(head));
  const File& file = *text.file_;
  // An unfinished last line counts too: "a\nb" has one feed and two lines, "a\n" one feed and one
  // line. A file with nothing after its mark has none.
  text.lines_ =
      file.begin == file.scan.size ? 0 : file.scan.feeds + (file.scan.ends_in_feed ? 0 : 1);
  return text;
}

Text binary_text() {
  Decoded decoded;
  decoded.binary = true;
  return Text(std::move(decoded));
}

std::string_view Text::head() const {
  // A default-constructed text has neither a file nor a held string, so a null `held_` counts as
  // empty here, in end() and in read().
  if (file_) return file_->head;
  return held_ ? std::string_view(*held_) : std::string_view();
}

std::size_t Text::begin() const {
  return file_ ? file_->begin : 0;
}

std::size_t Text::end() const {
  if (file_) return file_->scan.size;
  return held_ ? held_->size() : 0;
}

std::size_t Text::line_start(std::size_t offset) const {
  if (offset <= begin()) return begin();
  if (offset >= end()) return end();
  if (!file_) {
    // The two checks above leave an offset of at least 1 and a non-empty string. Searching from
    // the byte before keeps an offset that already is a line start: in "ab\ncd", 3 finds the feed
    // at 2 and gives 3.
    const std::size_t feed = held_->find('\n', offset - 1);
    return feed == std::string::npos ? end() : feed + 1;
  }
  const FileScan& scan = file_->scan;
  // Rounds up to a block border, as the scan keeps only the first feed of each block; feeds
  // between `offset` and that border are passed over.
  for (std::size_t block = (offset + kDigestBlock - 1) / kDigestBlock;
       block < scan.first_feed.size(); ++block) {
    if (scan.first_feed[block] != kNoFeed) {
      return block * kDigestBlock + scan.first_feed[block] + feed_size(file_->encoding);
    }
  }
  return end();
}

std::size_t Text::end_of_lines(std::uint64_t lines) const {
  if (lines == 0) return begin();
  if (!file_) {
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < lines && at < end(); ++i) {
      const std::size_t feed = held_->find('\n', at);
      at = feed == std::string::npos ? end() : feed + 1;
    }
    return at;
  }
  const FileScan& scan = file_->scan;
  std::uint64_t before = 0;
  for (std::size_t block = 0; block < scan.block_feeds.size(); ++block) {
    // Blocks that end too early are skipped by their counts alone. With counts 3 and 5 and `lines`
    // 6, the first block leaves `before` at 3 and the third feed of the second is sought.
    if (before + scan.block_feeds[block] < lines) {
      before += scan.block_feeds[block];
      continue;
    }
    // The line end sought is in this block: found by reading it. A file changed meanwhile only
    // moves the end; the pieces read up to it are checked all the same.
    std::string bytes(kDigestBlock, '\0');
    const auto got = read_at(file_->fd, file_->base + block * kDigestBlock, bytes.data(),
                             std::min(kDigestBlock, end() - block * kDigestBlock));
    // The error is not recorded here; read() does its own reading of the range and records what
    // fails there.
    if (!got) return end();
    bytes.resize(*got);
    std::size_t feed = std::string_view::npos;
    for (std::uint64_t i = before; i < lines; ++i) {
      feed = find_feed(bytes, file_->encoding, feed == std::string_view::npos ? 0 : feed + 1);
      if (feed == std::string_view::npos) return end();
    }
    return std::min(end(), block * kDigestBlock + feed + feed_size(file_->encoding));
  }
  return end();
}

scrivel::Result<TextPiece> Text::read(std::size_t begin, std::size_t end) const {
  if (!file_) {
    const std::string_view utf8 =
        held_ ? std::string_view(*held_).substr(begin, end - begin) : std::string_view();
    return TextPiece{.utf8 = utf8, .begin = begin, .end = end, .owner = held_};
  }
  File& file = *file_;
  if (auto failed = failure()) return scrivel::fail(std::move(*failed));
  // Also keeps `end - 1` below from wrapping round when `end` is 0.
  if (begin >= end) return TextPiece{.begin = begin, .end = end};
  const std::size_t first = begin / kDigestBlock;
  // Taken from the last byte wanted, so an `end` right on a block border does not pull in the
  // block after it.
  const std::size_t last = (end - 1) / kDigestBlock;
  const std::size_t from = first * kDigestBlock;
  const std::size_t to = std::min((last + 1) * kDigestBlock, file.scan.size);
  auto bytes = std::make_shared<std::string>();
  scrivel::Status status;
  // The callback can only return a length, so an error leaves through `status`. A short read
  // shrinks the string, which the size comparison below then catches.
  bytes->resize_and_overwrite(to - from, [&](char* data, std::size_t size) {
    const auto got = read_at(file.fd, file.base + from, data, size);
    if (!got) {
      status = scrivel::fail(got.error());
      return std::size_t{0};
    }
    return *got;
  });
  if (!status) return scrivel::fail(file.fail(status.error()));
  const auto changed = [&file] {
    return scrivel::fail(file.fail(scrivel::Error::other(std::string(kChangedWhileRead))));
  };
  if (bytes->size() != to - from) return changed();
  for (std::size_t block = first; block <= last; ++block) {
    const std::string_view part =
        std::string_view(*bytes).substr((block - first) * kDigestBlock, kDigestBlock);
    // Digests cover whole blocks, which is why the range was widened; the last block may be
    // shorter, and substr cuts it to what is there.
    if (!XXH128_isEqual(XXH3_128bits(part.data(), part.size()), file.scan.digests[block])) {
      return changed();
    }
  }
  if (file.encoding == Encoding::Utf8 && file.scan.valid_utf8) {
    const std::string_view utf8 = std::string_view(*bytes).substr(begin - from, end - begin);
    // Moving the shared pointer leaves the string where it is, so the view stays valid without a
    // copy.
    return TextPiece{.utf8 = utf8, .begin = begin, .end = end, .owner = std::move(bytes)};
  }
  // The tail goes first, while `end - from` still counts from the start of the buffer.
  bytes->resize(end - from);
  bytes->erase(0, begin - from);
  auto utf8 = std::make_shared<const std::string>(
      decode_piece(std::move(*bytes), file.encoding, file.scan.valid_utf8));
  // Braced initialisers run in order, so the view is taken before `utf8` is moved into `owner`.
  return TextPiece{.utf8 = *utf8, .begin = begin, .end = end, .owner = std::move(utf8)};
}

std::optional<scrivel::Error> Text::failure() const {
  if (!file_) return std::nullopt;
  const std::lock_guard lock(file_->mutex);
  return file_->failure;
}

XXH128_hash_t Text::digest() const {
  // Uses the digests kept from the scan and reads nothing; a held text is scanned anew on each
  // call.
  if (file_) return combined(file_->scan.size, file_->scan.digests);
  const std::string_view utf8 = held_ ? std::string_view(*held_) : std::string_view();
  return combined(utf8.size(), scan_bytes(utf8, Encoding::Utf8).digests);
}

}  // namespace tinct
