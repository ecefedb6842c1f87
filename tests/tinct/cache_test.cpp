// SPDX-License-Identifier: MIT
// The cache of highlighted files: entries that read back only when whole and sound, and runs of
// the real binary where the output with the cache, in every state it can be in, is the output
// without it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cache.hpp"
#include "cache_entry.hpp"
#include "tinct_run.hpp"
#include "visible.hpp"

namespace tinct::testing {
namespace {

namespace fs = std::filesystem;
using scrivel::testing::exited_with;

// --- Entries -----------------------------------------------------------------------------------

// Styles as a theme gives them: a sequence for each format id the runs use, and the frame's.
Styles sample_styles() {
  Styles styles;
  // A run's format id is an index into this list, so id 2 means "\x1b[0;1m". The ids end at 3,
  // which leaves format 9 in sample_runs without a style.
  styles.formats = {"\x1b[0m", "\x1b[0;38;5;1m", "\x1b[0;1m", "\x1b[0;3m"};
  styles.gutter = "\x1b[0;38;5;244m";
  styles.control = "\x1b[2m";
  styles.bold = "\x1b[1m";
  styles.end_bold = "\x1b[22m";
  styles.reset = "\x1b[0m";
  return styles;
}

// Three lines with the edge cases an entry must carry: a line with no runs, a run of 70000 that
// does not fit in 16 bits, and a format id (9) that sample_styles has no sequence for.
FileRuns sample_runs() {
  FileRuns runs;
  runs.add_line(std::vector<Run>{{0, 3, 2}, {3, 5, 1}});
  runs.add_line(std::vector<Run>{});
  runs.add_line(std::vector<Run>{{2, 70000, 3}, {70002, 1, 0}, {70003, 1, 9}});
  return runs;
}

// Repeats one byte through the key, so different fills give different keys and the hexadecimal
// file name is easy to predict: key_of(9) is stored under "tinct-" and then 09 sixteen times.
CacheKey key_of(unsigned char fill) {
  CacheKey key;
  key.bytes.fill(fill);
  return key;
}

// Each run as "offset+length:SGR", lines separated by "|".
std::string show(const CachedFile& file) {
  std::ostringstream out;
  for (std::size_t i = 0; i < file.runs.lines(); ++i) {
    if (i != 0) out << '|';
    // The lookup with at() throws when a run's format has no style, so a decoder that left format
    // 9 as it was would fail the test here. The "x" gives without_sgr something to leave behind: a
    // style made of SGR sequences alone shows as "x", and leftover bytes would show beside it.
    for (const Run& run : file.runs.line(i)) {
      out << run.offset << '+' << run.length << ':'
          << without_sgr(file.styles.formats.at(run.format) + "x") << ' ';
    }
  }
  return out.str();
}

TEST(CacheEntry, ReadsBackTheRunsWithTheirStyles) {
  const Styles styles = sample_styles();
  const std::string entry = encode_entry(key_of(7), sample_runs(), styles);
  // The last argument is the line count the caller expects. Decoding checks it against the entry,
  // so it has to be the 3 lines of sample_runs.
  const auto file = decode_entry(entry, key_of(7), 3);
  ASSERT_TRUE(file);
  // A format the styles lack (9) prints as plain text, as the layout shows it.
  std::vector<std::string> sequences;
  for (const tinct::Run& run : file->runs.runs)
    sequences.push_back(file->styles.formats.at(run.format));
  // The runs carry formats 2, 1, 3, 0 and 9 in that order. The last two both come back with the
  // sequence of format 0, which is how the unknown 9 becomes plain text. Sequences are compared,
  // not ids, so the entry is free to number its formats in its own way.
  EXPECT_EQ(sequences,
            (std::vector<std::string>{styles.formats[2], styles.formats[1], styles.formats[3],
                                      styles.formats[0], styles.formats[0]}));
  EXPECT_EQ(show(*file), "0+3:x 3+5:x ||2+70000:x 70002+1:x 70003+1:x ");
  EXPECT_EQ(file->styles.gutter, styles.gutter);
  EXPECT_EQ(file->styles.control, styles.control);
  EXPECT_EQ(file->styles.bold, styles.bold);
  EXPECT_EQ(file->styles.end_bold, styles.end_bold);
  EXPECT_EQ(file->styles.reset, styles.reset);

  // A file with no lines still makes a valid entry, which is a hit with nothing in it and must not
  // be taken for a miss.
  const auto none = decode_entry(encode_entry(key_of(7), FileRuns{}, no_styles()), key_of(7), 0);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->runs.lines(), 0u);
}

TEST(CacheEntry, AnythingButAWholeSoundEntryForTheKeyIsRefused) {
  const std::string good = encode_entry(key_of(7), sample_runs(), sample_styles());
  // Flips the lowest bit of one byte in a copy. The length stays the same, so a refusal has to
  // come from the content of that field or from the checksum, and not from the size of the entry.
  const auto flipped = [&](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
  };
  // The defaults are the key and line count the good entry was made with. A case names just what
  // it changes, so its refusal has a single cause.
  struct Case {
    std::string name;
    std::string entry;
    CacheKey key = key_of(7);
    std::size_t lines = 3;
  };
  const std::vector<Case> cases = {
      {.name = "empty", .entry = ""},
      {.name = "header cut short", .entry = good.substr(0, 20)},
      {.name = "payload cut short", .entry = good.substr(0, good.size() - 1)},
      {.name = "bytes past the end", .entry = good + "x"},
      {.name = "a payload byte changed", .entry = flipped(good.size() - 2)},
      {.name = "a byte of the lines changed", .entry = flipped(kEntryHeaderSize + 1)},
      {.name = "magic changed", .entry = flipped(0)},
      {.name = "another entry version", .entry = flipped(8)},
      {.name = "checksum changed", .entry = flipped(40)},
      {.name = "size of the lines changed", .entry = flipped(46)},
      {.name = "made for another key", .entry = good, .key = key_of(8)},
      {.name = "a stored key byte changed", .entry = flipped(12)},
      {.name = "another line count", .entry = good, .lines = 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_entry(c.entry, c.key, c.lines));
  }
}

// The styles of an entry reach the terminal as they are: anything but SGR sequences in them
// makes the entry unsound, however well its checksum matches.
TEST(CacheEntry, StylesThatAreNotSgrSequencesAloneAreRefused) {
  // Here `sound` is what the decoder must answer. The three accepted cases matter as much as the
  // refused ones: an empty style is valid, and so is a chain of sequences, including one with no
  // parameters.
  struct Case {
    std::string name;
    std::string style;
    bool sound;
  };
  const std::vector<Case> cases = {
      {"nothing", "", true},
      {"one SGR sequence", "\x1b[0;38;5;244m", true},
      {"several in a row", "\x1b[0m\x1b[1;3m\x1b[m", true},
      {"clipboard write (OSC 52)", "\x1b]52;c;ZWNobyBoaQ==\x07", false},
      {"screen clear", "\x1b[2J", false},
      {"SGR then a screen clear", "\x1b[0m\x1b[2J", false},
      {"carriage return and line feed", "\x1b[0m\r\n", false},
      {"text after a sequence", "\x1b[0mx", false},
      {"a sequence left open", "\x1b[0;1", false},
      {"a lone escape", "\x1b", false},
      {"SGR with a colon", "\x1b[38:5:1m", false},
      {"C1 CSI",
       "\xC2\x9B"
       "0m",
       false},
  };
  for (const auto& c : cases) {
    // Each style text is put in six places, one format and the five frame strings, so a check that
    // skipped a field would be found. Twelve cases make 72 entries.
    for (int where = 0; where < 6; ++where) {
      SCOPED_TRACE(c.name + " in style " + std::to_string(where));
      // Fresh styles for each place, so that a bad text from the round before cannot be what
      // causes the refusal. The pointers below refer to this object and are made anew with it.
      Styles styles = sample_styles();
      std::string* const texts[] = {&styles.formats[1], &styles.gutter,   &styles.control,
                                    &styles.bold,       &styles.end_bold, &styles.reset};
      *texts[where] = c.style;
      // Encoding happens after the bad text is in place, so key, sizes and checksum agree with it.
      // The refusal can then come only from the check of the styles.
      const std::string entry = encode_entry(key_of(7), sample_runs(), styles);
      EXPECT_EQ(decode_entry(entry, key_of(7), 3).has_value(), c.sound);
    }
  }
}

TEST(CacheEntry, AWriterStoresLineByLineOrLeavesNothing) {
  Scratch scratch;
  const CacheSettings settings{
      .directory = scratch.path("cache"), .parent = "", .max_bytes = 1 << 20};
  const auto cache = Cache::open(settings);
  ASSERT_TRUE(cache);
  const FileRuns runs = sample_runs();
  const Styles styles = sample_styles();
  {
    // The block ends the writer's life before the entry is loaded, so what is read back does not
    // depend on a writer that is still open.
    auto writer = cache->start_entry(key_of(1), styles);
    ASSERT_TRUE(writer);
    for (std::size_t line = 0; line < runs.lines(); ++line) writer->add_line(runs.line(line));
    // The commit is told how many lines the file has, and succeeds when that many were added.
    EXPECT_TRUE(writer->commit(runs.lines()));
  }
  const auto stored = cache->load(key_of(1), runs.lines());
  ASSERT_TRUE(stored);
  // The entry written line by line to disk is compared with one encoded in memory from the same
  // runs, so the two ways of making an entry cannot drift apart.
  EXPECT_EQ(show(*stored),
            show(*decode_entry(encode_entry(key_of(1), runs, styles), key_of(1), runs.lines())));
  {
    // This writer gets the complete runs but is destroyed without a commit. Having all the lines
    // is not enough to store an entry: the commit is what publishes it.
    auto dropped = cache->start_entry(key_of(2), styles);
    ASSERT_TRUE(dropped);
    dropped->add(runs);
  }
  EXPECT_FALSE(cache->load(key_of(2), runs.lines()));
  // Past the limit the writer stops, and nothing is kept.
  const auto small =
      Cache::open({.directory = scratch.path("cache"), .parent = "", .max_bytes = 100});
  ASSERT_TRUE(small);
  auto big = small->start_entry(key_of(3), styles);
  ASSERT_TRUE(big);
  // Adds 300 lines against a limit of 100 bytes. Going over the limit does not interrupt the
  // caller, who may keep adding; the failure is reported by the commit, which is given the right
  // line count so that the limit is the one reason to refuse.
  for (int i = 0; i < 100; ++i) big->add(runs);
  EXPECT_FALSE(big->commit(100 * runs.lines()));
  // `big` is still alive here, so its temporary has to be gone by the time the commit returns,
  // without waiting for the destructor. The one file expected is the entry of key_of(1), which the
  // refused write must not push out either.
  std::size_t files = 0;
  for (const auto& item : fs::directory_iterator(scratch.path("cache"))) {
    files += item.path().filename() != "CACHEDIR.TAG" ? 1 : 0;
  }
  EXPECT_EQ(files, 1u) << "a temporary or a partial entry was left";
}

// An entry written as a file's runs come, in pieces of any size, is the entry of the whole.
TEST(CacheEntry, WrittenPieceByPieceIsTheEntryOfTheWhole) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  CacheSettings settings;
  settings.directory = dir;
  const auto cache = Cache::open(settings);
  ASSERT_TRUE(cache);
  const FileRuns whole = sample_runs();
  const Styles styles = sample_styles();
  const std::string expected = encode_entry(key_of(9), whole, styles);
  // The path is spelled out because the test reads the stored bytes directly. The name is the key
  // in hexadecimal, two digits for each of its bytes.
  const std::string path = dir + "/tinct-09090909090909090909090909090909";
  const auto files_in_dir = [&] {
    std::ptrdiff_t files = 0;
    for (const auto& item : fs::directory_iterator(dir)) {
      files += item.path().filename() != "CACHEDIR.TAG" ? 1 : 0;
    }
    return files;
  };
  // The sample has three lines, so a cut at 0 makes the first piece empty and a cut at 3 the
  // second. An empty piece must leave no trace in the entry.
  for (const std::size_t cut : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(cut);
    // Takes away the entry of the round before. Otherwise a commit that stored nothing could pass
    // by leaving the earlier, identical file in place.
    fs::remove(path);
    auto writer = cache->start_entry(key_of(9), styles);
    ASSERT_TRUE(writer);
    FileRuns head, tail;
    head.add_lines(whole, 0, cut);
    tail.add_lines(whole, cut, whole.lines());
    writer->add(head);
    writer->add(tail);
    EXPECT_TRUE(writer->commit(whole.lines()));
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing the binary contents of
    // both entries.
    EXPECT_TRUE(bytes.str() == expected);
    // Nothing else is left in the directory: the temporary was renamed.
    EXPECT_EQ(files_in_dir(), 1);
  }
  // A writer dropped before its commit, or one given fewer lines than the file has, stores
  // nothing.
  fs::remove(path);
  {
    auto dropped = cache->start_entry(key_of(9), styles);
    ASSERT_TRUE(dropped);
    dropped->add(whole);
  }
  // Three lines are added and four announced. This writer stays in scope while the files are
  // counted, so a refused commit has to clean up by itself.
  auto short_one = cache->start_entry(key_of(9), styles);
  ASSERT_TRUE(short_one);
  short_one->add(whole);
  EXPECT_FALSE(short_one->commit(whole.lines() + 1));
  EXPECT_EQ(files_in_dir(), 0);
}

// A hit hands its runs over in pieces, in order, and an unsound entry hands over nothing.
TEST(CacheEntry, HandedOverInPiecesOnlyOnceWholeAndSound) {
  FileRuns many;
  // Ten thousand lines are enough to need more than one piece, which is checked below. Lengths run
  // from 0 to 6, so runs of no length are included, and the format ids stay within the four of the
  // sample styles.
  for (std::uint32_t line = 0; line < 10000; ++line) {
    many.add_line(std::vector<tinct::Run>{{0, line % 7, static_cast<std::uint16_t>(line % 4)}});
  }
  const Styles styles = sample_styles();
  const std::string good = encode_entry(key_of(5), many, styles);
  for (const bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "sound" : "a byte of the last line changed");
    std::string entry = good;
    // Changing one bit leaves the length as it was, so the damage is not visible from the size. It
    // must be found before the first piece is handed over.
    if (!sound) entry[kEntryHeaderSize + (entry.size() - kEntryHeaderSize) / 2] ^= 0x40;
    bool begun = false;
    FileRuns gathered;
    std::size_t pieces = 0;
    const EntryPieces to_gather{
        .begin = [&](const Styles& given) { begun = given.gutter == styles.gutter; },
        .sink =
            [&](std::size_t first, const FileRuns& runs) {
              // `first` is the index of the piece's first line in the file. It has to equal the
              // lines gathered so far, which rules out gaps, repeats and pieces out of order.
              EXPECT_EQ(first, gathered.lines());
              gathered.add_lines(runs, 0, runs.lines());
              ++pieces;
              return true;
            },
    };
    EXPECT_EQ(decode_entry(entry, key_of(5), many.lines(), to_gather), sound);
    // `begin` hands over the styles, and a caller may print as soon as it has them. For a damaged
    // entry it must not be called at all, since output already written cannot be taken back.
    EXPECT_EQ(begun, sound);
    if (sound) {
      EXPECT_GT(pieces, 1u);
      // The line starts are compared as well as the runs, because the same list of runs could
      // otherwise be divided among the lines differently without being noticed.
      EXPECT_TRUE(gathered.runs == many.runs && gathered.starts == many.starts);
    } else {
      EXPECT_EQ(pieces, 0u);
    }
  }
}

// Another process may cut an entry short in place while a run reads it (a cleaner, a full disk
// on a copy): the run stops neither with a signal nor with runs of an entry that is no longer
// whole. An entry small enough to be held goes on as it was checked; one read in blocks twice
// hands over only runs that the second reading found as the first had checked them.
TEST(CacheEntry, AnEntryCutShortWhileItIsReadIsReadAsItWasChecked) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  // The limit of 64 MiB leaves room for the large entry below, which is over 2 MiB.
  const auto cache = Cache::open({.directory = dir, .parent = "", .max_bytes = 64 << 20});
  ASSERT_TRUE(cache);
  FileRuns many;
  for (std::uint32_t line = 0; line < 1000000; ++line) {
    many.add_line(std::vector<tinct::Run>{{0, line % 7, static_cast<std::uint16_t>(line % 4)}});
  }
  cache->store(key_of(6), many, sample_styles());
  const std::string entry = dir + "/tinct-06060606060606060606060606060606";
  const auto size = fs::file_size(entry);
  // The largest cut is at 2 MiB and 100 bytes, or 2097252. An entry shorter than that would be
  // extended by truncate instead of cut, and the case would test nothing.
  ASSERT_GT(size, 2u << 20);
  for (const bool held : {true, false}) {
    // The cuts leave an empty file, a file that ends shortly after the header, and one that ends
    // past the first 2 MiB, where some blocks can still be read whole.
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{kEntryHeaderSize + 100}, std::size_t{(2u << 20) + 100}}) {
      SCOPED_TRACE(::testing::Message() << (held ? "held" : "in blocks") << ", cut at " << cut);
      FileRuns gathered;
      // The truncation is done inside `begin`, which runs after the entry has been checked and
      // before its lines are handed over. That puts it at the same moment in each run, with no
      // second process or timing involved.
      const EntryPieces cut_while_read{
          // Between the check of the whole entry and the reading of its lines.
          .begin = [&](const Styles&) { ASSERT_EQ(::truncate(entry.c_str(), off_t(cut)), 0); },
          .sink =
              [&](std::size_t first, const FileRuns& runs) {
                EXPECT_EQ(first, gathered.lines());
                gathered.add_lines(runs, 0, runs.lines());
                return true;
              },
      };
      // The last argument is the largest entry to be held in memory. The entry's own size still
      // counts as held, while 0 makes the load read it in blocks.
      const EntryLoad loaded =
          cache->load(key_of(6), many.lines(), cut_while_read, held ? size : 0);
      // A held entry no longer depends on the file, so the load is a hit with the complete runs.
      // One read in blocks finds the file changed and reports Broken, after it may already have
      // handed over some lines.
      if (held) {
        EXPECT_EQ(loaded, EntryLoad::Hit);
        EXPECT_TRUE(gathered.runs == many.runs && gathered.starts == many.starts);
      } else {
        EXPECT_EQ(loaded, EntryLoad::Broken);
        ASSERT_LT(gathered.lines(), many.lines());
        // The lines handed over before the break must be an exact beginning of the file. A caller
        // can then keep what it has and go on from the next line, with no wrong colours before it.
        FileRuns head;
        head.add_lines(many, 0, gathered.lines());
        EXPECT_TRUE(gathered.runs == head.runs && gathered.starts == head.starts);
      }
      // Cut short, it is a miss from then on.
      EXPECT_FALSE(cache->load(key_of(6), many.lines()));
      // Puts a whole entry back for the next combination, which again starts with a successful
      // check.
      cache->store(key_of(6), many, sample_styles());
    }
  }
  // Whole, it is read in blocks as it is held.
  CachedFile streamed;
  // With a holding limit of 0 and no truncation, reading in blocks must give the same runs as the
  // original, so the two ways of loading differ in memory use and not in result.
  ASSERT_EQ(cache->load(key_of(6), many.lines(), gather_into(streamed), 0), EntryLoad::Hit);
  EXPECT_TRUE(streamed.runs.runs == many.runs && streamed.runs.starts == many.starts);
}

TEST(CacheSettings, SizesWithBinaryMultiples) {
  // Suffixes count in powers of 1024 and in either case, so "64K" and "64k" are both 65536. No
  // value means the text was refused: a suffix without digits, a sign, a space, an unknown letter,
  // or an overflow. "99999999999G" is about 1.07e20 bytes, more than the 1.8e19 that 64 bits hold.
  struct Case {
    std::string text;
    std::optional<std::uint64_t> size;
  };
  const std::vector<Case> cases = {
      {"1048576", 1048576},  {"64K", 64u << 10},
      {"64k", 64u << 10},    {"256M", 256u << 20},
      {"2G", 2ull << 30},    {"0", 0},
      {"1m", 1u << 20},      {"1g", 1ull << 30},
      {"", std::nullopt},    {"M", std::nullopt},
      {"12X", std::nullopt}, {"-1", std::nullopt},
      {"1 M", std::nullopt}, {"99999999999G", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_cache_size(c.text), c.size);
  }
}

// --- The binary --------------------------------------------------------------------------------

// Texts large enough for several highlighting threads, each with the nesting its language has.
constexpr std::size_t kTextBytes = 132 << 10;

std::string c_text() {
  std::string text;
  // Blocks are added until the text has reached kTextBytes, and the last one is completed, so the
  // text ends a little past that size and never inside a construct. The counter makes each block
  // different. The comment over two lines makes the highlighting of a line depend on the line
  // before it.
  for (int i = 0; text.size() < kTextBytes; ++i) {
    text += "/* Block " + std::to_string(i) + ": a comment\n   that spans two lines */\n";
    text += "#define LIMIT_" + std::to_string(i) + " (" + std::to_string(i * 7) + ")\n";
    text += "static int f" + std::to_string(i) + "(const char *s) {\n";
    text += "\tif (s[0] == '\\n') return 0; // \"quoted\"\n\treturn LIMIT_" + std::to_string(i) +
            ";\n}\n";
  }
  return text;
}

std::string json_text() {
  std::string text = "[\n";
  for (int i = 0; text.size() < kTextBytes; ++i) {
    std::string open, close;
    // Twelve objects, each holding an array, are opened one inside the other. `open` grows at its
    // end and `close` at its front, so the innermost is closed first: after two rounds `close` is
    // " ]}\n" followed by "]},\n". The comma goes after the outermost alone, which separates the
    // blocks.
    for (int depth = 0; depth < 12; ++depth) {
      open += std::string(depth, ' ') + "{\"key" + std::to_string(depth) + "\": [" +
              std::to_string(i) + ", true, null, \"s\\\"t\",\n";
      close = std::string(depth, ' ') + "]}" + (depth == 0 ? ",\n" : "\n") + close;
    }
    text += open + "0\n" + close;
  }
  // Each block ends in a comma, so an empty object is added as the last element to keep the array
  // valid JSON.
  return text + "{}]\n";
}

std::string python_text() {
  std::string text;
  for (int i = 0; text.size() < kTextBytes; ++i) {
    text += "class C" + std::to_string(i) + ":\n    \"\"\"Doc string\n    over lines.\"\"\"\n";
    text +=
        "    def f(self, x=" + std::to_string(i) + "):\n        return f'{x!r}' + r'\\d'  # c\n";
  }
  return text;
}

// Every name in `dir` but its cache directory tag.
std::vector<std::string> entries_in(const std::string& dir) {
  std::vector<std::string> names;
  // The error code keeps a missing directory from throwing. It gives an empty list, so tests that
  // expect no entry pass whether or not the directory was made.
  std::error_code ignored;
  for (const auto& item : fs::directory_iterator(dir, ignored)) {
    if (item.path().filename() != "CACHEDIR.TAG") names.push_back(item.path().filename().string());
  }
  // Directory order is not defined. Sorting lets tests compare the result with a whole list of
  // names.
  std::sort(names.begin(), names.end());
  return names;
}

constexpr std::string_view kTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// Marks `dir` as a cache directory, as tinct does when it makes one.
void tag(const std::string& dir) {
  std::ofstream(dir + "/CACHEDIR.TAG") << kTagSignature << "\n";
}

std::string file_bytes(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so a comparison with expected contents
  // fails without a separate check that the file exists.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Colour is forced and the width and pager are fixed, so the output does not depend on whether a
// terminal is attached. This set of arguments is the one that fills the cache in most of these
// tests.
const Args kViewerArgs = {"--style=full", "--force-colorization", "--paging=never",
                          "--wrap=character", "--terminal-width=100"};

Args with_file(Args args, const std::string& path) {
  args.push_back(path);
  return args;
}

// Runs tinct with the cache on, in `dir`.
CapturedRun run_cached(const Args& args, const std::string& dir, EnvChanges more = {}) {
  // A name alone takes the variable out of the environment, and NAME=value sets it. The caller's
  // changes come after these two, so a test can add its own limit, theme or loader tracing.
  EnvChanges env = {"TINCT_CACHE", "TINCT_CACHE_DIR=" + dir};
  env.insert(env.end(), more.begin(), more.end());
  return run_tinct(args, env);
}

// The output a run without the cache gives, which every cached run must match.
void expect_plain_output(const CapturedRun& run, const Args& args, const EnvChanges& env = {}) {
  // The reference run gets the same `env`, which matters when a variable changes the output
  // itself, such as the data directory. It has to succeed first, or two equal failures would count
  // as a match. Standard error must be empty, so runs traced with LD_DEBUG compare their output
  // directly instead.
  const auto reference = run_tinct(args, env);
  ASSERT_EQ(reference.status, exited_with(0)) << reference.err;
  EXPECT_EQ(run.status, exited_with(0));
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == reference.out) << "output differs from a run without the cache";
}

TEST(Cache, WarmOutputIsTheOutputWithoutTheCache) {
  Scratch scratch;
  const std::vector<std::string> files = {scratch.write("big.c", c_text()),
                                          scratch.write("big.json", json_text()),
                                          scratch.write("big.py", python_text())};
  const std::vector<Args> variants = {
      kViewerArgs,
      {"--style=header,grid,snip", "--force-colorization", "--wrap=never", "--terminal-width=37"},
      {"--style=plain", "--color=always", "--terminal-width=7", "--tabs=3"},
      {"--style=full", "--color=always", "--theme=Solarized Light", "--line-range=10:20",
       "--line-range=3000:"},
      {"--style=numbers", "--color=never"},
  };
  for (const auto& file : files) {
    // Each text gets a directory of its own, so the single entry found there is the one made from
    // it.
    const std::string dir = scratch.path("cache-" + fs::path(file).extension().string());
    const auto cold = run_cached(with_file(kViewerArgs, file), dir);
    ASSERT_EQ(entries_in(dir).size(), 1u) << file;
    const std::string entry = dir + "/" + entries_in(dir)[0];
    for (const auto& variant : variants) {
      const Args args = with_file(variant, file);
      SCOPED_TRACE(file + " " + variant[0] + " " + variant.back());
      // An old time on the entry shows whether this run read it: a load marks it used.
      const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
      ::utimensat(AT_FDCWD, entry.c_str(), old, 0);
      // The reference run inside this check works without the cache and leaves the entry's time
      // alone. A changed time afterwards is therefore due to the cached run.
      expect_plain_output(run_cached(args, dir), args);
      struct stat info {};
      ::stat(entry.c_str(), &info);
      // Another theme has an entry of its own, and without colour nothing is highlighted.
      const bool same_colours =
          variant[1] != "--color=never" &&
          std::find(variant.begin(), variant.end(), "--theme=Solarized Light") == variant.end();
      // The variants differ in style, width, tabs and line range, and still use the entry that the
      // first run stored. With the other theme or without colour the old time must remain, which
      // shows that the entry was not even read.
      EXPECT_EQ(info.st_mtim.tv_sec != 1000000000, same_colours);
    }
    expect_plain_output(cold, with_file(kViewerArgs, file));
  }
}

TEST(Cache, AChangedFileIsHighlightedAfresh) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string text = c_text();
  const std::string file = scratch.write("big.c", text);
  const Args args = with_file(kViewerArgs, file);
  ASSERT_EQ(run_cached(args, dir).status, exited_with(0));
  struct stat before {};
  ::stat(file.c_str(), &before);

  // Same name, size and time, other bytes: the first comment now ends on its first line.
  std::string changed = text;
  changed.replace(changed.find("a comment\n   that"), 17, "a comment*/ that ");
  ASSERT_EQ(changed.size(), text.size());
  scratch.write("big.c", changed);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);

  expect_plain_output(run_cached(args, dir), args);
  // The changed text has a key of its own, so its entry is stored beside the old one and does not
  // replace it.
  EXPECT_EQ(entries_in(dir).size(), 2u);
}

// A syntax definition for the user's data directory: keywords from `list`, which may hold
// <include> lines, in a language for `extensions`.
std::string definition_xml(const std::string& name, const std::string& extensions,
                           const std::string& list, int version, int priority = 0) {
  // The arguments are put into the XML as they are, which is why `list` can carry <include>
  // elements and why a caller must pass text that is already valid there. `version` and `priority`
  // are written as attributes, so a test can change the keywords while leaving the version as it
  // was.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE language>\n<language name=\"" +
         name + "\" section=\"Other\" extensions=\"" + extensions + "\" version=\"" +
         std::to_string(version) + "\" priority=\"" + std::to_string(priority) +
         "\" kateversion=\"5.0\">\n<highlighting>\n<list name=\"words\">\n" + list +
         "</list>\n<contexts>\n<context name=\"Normal\" attribute=\"Normal Text\" "
         "lineEndContext=\"#stay\">\n<keyword attribute=\"Keyword\" context=\"#stay\" "
         "String=\"words\"/>\n<DetectChar attribute=\"Comment\" context=\"#stay\" char=\"#\"/>\n"
         "</context>\n</contexts>\n<itemDatas>\n<itemData name=\"Normal Text\" "
         "defStyleNum=\"dsNormal\"/>\n<itemData name=\"Keyword\" defStyleNum=\"dsKeyword\"/>\n"
         "<itemData name=\"Comment\" defStyleNum=\"dsComment\"/>\n</itemDatas>\n</highlighting>\n"
         "<general><keywords casesensitive=\"1\"/></general>\n</language>\n";
}

std::string theme_json(const std::string& keyword_colour) {
  // The colour is spliced in between two raw strings and needs its leading "#". Two themes made
  // here differ in the keyword colour and in nothing else, not even the revision.
  return R"({"metadata": {"name": "Zed Theme", "revision": 1},
 "text-styles": {"Normal": {"text-color": "#d0d0d0"},
                 "Keyword": {"text-color": ")" +
         keyword_colour + R"(", "bold": true},
                 "Comment": {"text-color": "#808080"}},
 "editor-colors": {"BackgroundColor": "#000000", "LineNumbers": "#606060"}})";
}

std::string words_text() {
  std::string text;
  for (int i = 0; text.size() < kTextBytes; ++i) {
    // Each line holds the three words that the definitions below use as keywords, so moving a
    // keyword from one word to another changes the colours throughout the text.
    text += "alpha beta gamma " + std::to_string(i) + " # delta\n";
  }
  return text;
}

TEST(Cache, ChangedSyntaxDataIsHighlightedAfresh) {
  struct Case {
    std::string name;
    std::string file;  // highlighted, with words_text() or c_text()
    std::vector<std::pair<std::string, std::string>> data{};     // files under the data directory
    std::vector<std::pair<std::string, std::string>> changed{};  // then written, "" removes
    Args args = kViewerArgs;
  };
  const std::string syntax = "org.kde.syntax-highlighting/syntax/";
  const std::string themes = "org.kde.syntax-highlighting/themes/";
  const auto base = [](const std::string& items, int version) {
    return definition_xml("ZedBase", "*.zedbase", items, version);
  };
  // This definition takes its words from ZedBase and stays the same in the cases that edit
  // ZedBase. A key made from the file's own definition alone would miss such an edit.
  const std::string zed2 =
      definition_xml("Zed2", "*.zed2", "<include>words##ZedBase</include>\n", 1);
  // The priority of 100 puts this definition ahead of the one for C that comes with the syntax
  // library, since both claim *.c.
  const std::string my_c = definition_xml("MyC", "*.c", "<item>int</item>\n", 1, 100);
  Args themed = kViewerArgs;
  themed.insert(themed.begin(), "--theme=Zed Theme");
  const std::vector<Case> cases = {
      {.name = "a list included from another definition gains a keyword",
       .file = "big.zed2",
       .data = {{syntax + "zedbase.xml", base("<item>alpha</item>\n", 1)},
                {syntax + "zed2.xml", zed2}},
       .changed = {{syntax + "zedbase.xml", base("<item>alpha</item><item>beta</item>\n", 2)}}},
      {.name = "an edit that keeps the version",
       .file = "big.zed2",
       .data = {{syntax + "zedbase.xml", base("<item>alpha</item>\n", 1)},
                {syntax + "zed2.xml", zed2}},
       .changed = {{syntax + "zedbase.xml", base("<item>gamma</item>\n", 1)}}},
      {.name = "a new definition takes over an extension",
       .file = "big.c",
       .changed = {{syntax + "myc.xml", my_c}}},
      {.name = "a definition that took over an extension is removed",
       .file = "big.c",
       .data = {{syntax + "myc.xml", my_c}},
       .changed = {{syntax + "myc.xml", ""}}},
      {.name = "a theme's colour changes",
       .file = "big.zed2",
       .data = {{syntax + "zedbase.xml", base("<item>alpha</item>\n", 1)},
                {syntax + "zed2.xml", zed2},
                {themes + "zed.theme", theme_json("#ff0000")}},
       .changed = {{themes + "zed.theme", theme_json("#00ff00")}},
       .args = themed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const std::string data = scratch.path("data"), dir = scratch.path("cache");
    // Writes a file below the data directory, with the directories it needs, or removes it when
    // the text is empty. The same helper sets up the first state and makes the change.
    const auto put = [&](const std::pair<std::string, std::string>& file) {
      const fs::path path = fs::path(data) / file.first;
      fs::create_directories(path.parent_path());
      if (file.second.empty()) {
        fs::remove(path);
      } else {
        std::ofstream(path, std::ios::binary) << file.second;
      }
    };
    for (const auto& file : c.data) put(file);
    const std::string file =
        scratch.write(c.file, c.file.ends_with(".c") ? c_text() : words_text());
    const Args args = with_file(c.args, file);
    // The system's data directories are replaced by a path that is never created, so definitions
    // or themes installed on the machine cannot affect the result.
    const EnvChanges env = {"XDG_DATA_HOME=" + data, "XDG_DATA_DIRS=" + scratch.path("none")};
    expect_plain_output(run_cached(args, dir, env), args, env);
    ASSERT_EQ(entries_in(dir).size(), 1u);
    const auto before = run_tinct(args, env).out;
    // One case starts with no data files, so its data directory is created only here. A directory
    // that comes into being later has to be noticed as well as an edited file.
    for (const auto& changed : c.changed) put(changed);
    // Makes sure that the change is visible without the cache. If it were not, a stale entry would
    // give the right output and the check below would prove nothing.
    ASSERT_NE(run_tinct(args, env).out, before) << "the change shows in no output";
    expect_plain_output(run_cached(args, dir, env), args, env);
  }
}

// The libraries a run loads, as the dynamic loader names them under LD_DEBUG=files.
std::vector<std::string> loaded_libraries(const std::string& err) {
  std::vector<std::string> names;
  for (const auto& row : rows_of(err)) {
    const auto at = row.find("file=");
    // The loader prints several rows with "file=" for one library. The rows that say who needed or
    // opened it are the ones that mark a load, and the others are passed over.
    const bool loading = row.find("needed by") != std::string::npos ||
                         row.find("dynamically loaded by") != std::string::npos;
    if (at == std::string::npos || !loading) {
      continue;
    }
    // Takes what stands between "file=" and the next space. With "file=" at 6 and the space at 20,
    // the name starts at 11 and has 20 - 6 - 5 = 9 characters, as in "libm.so.6".
    names.push_back(row.substr(at + 5, row.find(' ', at) - at - 5));
  }
  return names;
}

bool maps_the_engine(const std::vector<std::string>& libraries) {
  // The names are searched for a part and not compared whole, because the loader may give a full
  // path and adds version suffixes.
  return std::any_of(libraries.begin(), libraries.end(), [](const std::string& name) {
    return name.find("libQt5") != std::string::npos || name.find("libKF5") != std::string::npos ||
           name.find("tinct-engine") != std::string::npos;
  });
}

TEST(Cache, AHitMapsNeitherQtNorTheSyntaxLibrary) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  // The small and the empty file are here because they cost least to highlight. They too must be
  // stored and then read back without loading the engine.
  const std::vector<std::string> files = {scratch.write("big.c", c_text()),
                                          scratch.write("small.py", "print('hi')\n"),
                                          scratch.write("empty.txt", "")};
  for (const auto& file : files) {
    SCOPED_TRACE(file);
    const Args args = with_file(kViewerArgs, file);
    const auto cold = run_cached(args, dir, {"LD_DEBUG=files"});
    ASSERT_EQ(cold.status, exited_with(0));
    // The first run has to show the engine in its trace. Otherwise its absence from the second
    // could just mean that the names looked for are wrong.
    EXPECT_TRUE(maps_the_engine(loaded_libraries(cold.err))) << cold.err;
    const auto warm = run_cached(args, dir, {"LD_DEBUG=files"});
    ASSERT_EQ(warm.status, exited_with(0));
    // An empty list would also contain no engine. Finding some library proves that the trace was
    // there to be read.
    EXPECT_FALSE(loaded_libraries(warm.err).empty()) << warm.err;
    EXPECT_FALSE(maps_the_engine(loaded_libraries(warm.err))) << warm.err;
    EXPECT_TRUE(warm.out == run_tinct(args).out);
  }
}

TEST(Cache, WhatTheOutputDependsOnMissesAndNothingElseDoes) {
  Scratch scratch;
  const std::string text = c_text();
  const std::string file = scratch.write("big.c", text);
  fs::create_directory(scratch.path("elsewhere"));
  fs::create_directory(scratch.path("changed"));
  const std::string same_name = scratch.write("elsewhere/big.c", text);
  const std::string other_name = scratch.write("big.h", text);
  const std::string changed = scratch.write("changed/big.c", text + "int x;\n");
  // `misses` tells whether the run must highlight afresh after the plain run on big.c has filled
  // the cache. Text, file name, language, theme and colour depth decide the colours and so belong
  // to the key. Directory, width, wrapping, style, range, tabs and thread count are applied to
  // stored runs and must not cause a miss.
  struct Case {
    std::string name;
    Args args;
    EnvChanges env{};
    bool misses = true;
  };
  const auto viewer = [](const std::string& path, Args more = {}) {
    Args args = kViewerArgs;
    args.insert(args.end(), more.begin(), more.end());
    return with_file(args, path);
  };
  const std::vector<Case> cases = {
      {"another text", viewer(changed)},
      {"another file name", viewer(other_name)},
      {"--language", viewer(file, {"-l", "C++"})},
      {"--theme", viewer(file, {"--theme=Solarized Light"})},
      {"TINCT_THEME", viewer(file), {"TINCT_THEME=Solarized Light"}},
      {"24-bit colour", viewer(file), {"COLORTERM=truecolor"}},
      {"the same name in another directory", viewer(same_name), {}, false},
      {"another width", viewer(file, {"--terminal-width=37"}), {}, false},
      {"no wrapping", viewer(file, {"--wrap=never"}), {}, false},
      {"another style", viewer(file, {"--style=plain"}), {}, false},
      {"a line range", viewer(file, {"--line-range=20:40"}), {}, false},
      {"another tab width", viewer(file, {"--tabs=8"}), {}, false},
      {"one thread", viewer(file, {"--jobs=1"}), {}, false},
      {"NO_COLOR with colour forced", viewer(file), {"NO_COLOR=1"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = scratch.path("cache");
    // Starts each case from an empty cache filled by one known run, so that an entry left by an
    // earlier case cannot turn an expected miss into a hit.
    fs::remove_all(dir);
    expect_plain_output(run_cached(viewer(file), dir), viewer(file));
    ASSERT_EQ(entries_in(dir).size(), 1u);
    EnvChanges traced = c.env;
    traced.push_back("LD_DEBUG=files");
    const auto run = run_cached(c.args, dir, traced);
    // Whether the engine was loaded tells a miss from a hit, which the output cannot show since it
    // is the same in both.
    EXPECT_EQ(maps_the_engine(loaded_libraries(run.err)), c.misses);
    EXPECT_TRUE(run.out == run_tinct(c.args, c.env).out);
    const std::size_t stored = c.misses && c.name != "a line range" ? 2 : 1;
    // A miss leaves its new entry beside the first, and a hit adds none.
    EXPECT_EQ(entries_in(dir).size(), stored);
  }
}

TEST(Cache, WithoutItsEngineTinctSaysWhatIsMissingAndPrintsWhatNeedsNone) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string file = scratch.write("big.c", c_text());
  const Args args = with_file(kViewerArgs, file);
  expect_plain_output(run_cached(args, dir), args);

  // The program alone, where the module should be beside it: first missing, then not one.
  // The engine is part of every key, so the entry made with the real one is not used either.
  const fs::path engine = TINCT_ENGINE;
  // The engine's place relative to the program is kept, so that a file put there under `bin` is
  // what the copied program finds when it looks for its module.
  const fs::path relative = fs::relative(engine, fs::path(tinct_binary()).parent_path());
  const fs::path bin = scratch.path("bin");
  fs::create_directories(bin);
  fs::copy_file(tinct_binary(), bin / "tinct");
  // Runs the copied program with the cache directory that the real one has just filled, so an
  // entry for the very same file and arguments is at hand.
  const auto run_alone = [&](Args more) {
    Args argv = {(bin / "tinct").string()};
    argv.insert(argv.end(), more.begin(), more.end());
    return scrivel::testing::run_captured(
        argv, {"COLORTERM", "TINCT_THEME", "TINCT_CACHE", "TINCT_CACHE_DIR=" + dir});
  };
  // The order matters: the round without a module comes first, because the false module written in
  // the second stays in place.
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "a file that is no module" : "no module");
    if (broken) {
      fs::create_directories((bin / relative).parent_path());
      std::ofstream(bin / relative) << "not a shared object\n";
    }
    // Three runs that cannot do without the engine: one whose entry was made with the real engine,
    // one with the cache turned off, and the list of languages. They must fail with nothing on
    // standard output, so a reader never gets half a result.
    for (const Args& needs : {args, with_file({"--no-cache", "--force-colorization"}, file),
                              Args{"--list-languages"}}) {
      const auto run = run_alone(needs);
      EXPECT_EQ(run.status, exited_with(1));
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(run.err.starts_with("tinct: cannot load the highlighting engine: ")) << run.err;
    }
    // Without colour nothing has to be highlighted, so this output, decorations included, must
    // still come out right.
    const Args plain = {"--color=never", "--decorations=always", file};
    const auto uncoloured = run_alone(plain);
    EXPECT_EQ(uncoloured.status, exited_with(0)) << uncoloured.err;
    EXPECT_TRUE(uncoloured.out == run_tinct(plain).out);
  }
}

TEST(Cache, UnsoundEntriesAreIgnoredAndReplaced) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string file = scratch.write("big.c", c_text());
  const Args args = with_file(kViewerArgs, file);
  ASSERT_EQ(run_cached(args, dir).status, exited_with(0));
  const std::string entry = dir + "/" + entries_in(dir).at(0);
  const std::string good = file_bytes(entry);

  // Changes one bit and keeps the length. Byte 8 belongs to the entry version and byte 20 lies
  // within the key, which takes up 16 bytes from offset 12.
  const auto flipped = [&](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return bytes;
  };
  struct Case {
    std::string name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"zero length", ""},
      {"truncated", good.substr(0, good.size() / 2)},
      {"corrupt", flipped(good.size() / 2)},
      {"foreign key", flipped(20)},
      {"old version", flipped(8)},
      {"not an entry at all", "#!/bin/sh\necho hello\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed before it is written, so the damaged bytes arrive in a new file under
    // the name that the next run will look up. Its mode is then set to that of a real entry, which
    // leaves the contents as the reason for the miss.
    fs::remove(entry);
    scratch.write("cache/" + fs::path(entry).filename().string(), c.bytes);
    ::chmod(entry.c_str(), 0600);
    expect_plain_output(run_cached(args, dir), args);
    // Comparing with the first entry byte for byte works because the same file and settings always
    // have to encode to the same bytes, whichever run stores them.
    EXPECT_TRUE(file_bytes(entry) == good) << "entry not replaced";
  }
}

// An entry made by someone who could write it, with its checksum made to match: styles that
// would act on the terminal make it a miss, and it is replaced.
TEST(Cache, AnEntryWithStylesThatAreNotSgrIsReplaced) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string text = c_text();
  const std::string file = scratch.write("big.c", text);
  const Args args = with_file(kViewerArgs, file);
  ASSERT_EQ(run_cached(args, dir).status, exited_with(0));
  const std::string entry = dir + "/" + entries_in(dir).at(0);
  const std::string good = file_bytes(entry);
  CacheKey key;
  // The key is taken from the entry itself, where it starts at byte 12. The planted entries can
  // then be encoded with it and pass the key check, as well as the checksum.
  std::copy_n(good.begin() + 12, key.bytes.size(), key.bytes.begin());
  // The text ends with a line feed, so counting them gives the number of lines that the entry was
  // stored with.
  const std::size_t lines = std::count(text.begin(), text.end(), '\n');
  auto stored = decode_entry(good, key, lines);
  ASSERT_TRUE(stored);
  for (const std::string evil : {"\x1b]52;c;ZWNobyBoaQ==\x07", "\x1b[2J", "\r\n"}) {
    SCOPED_TRACE(visible(evil));
    // Starts again from the decoded entry each time, so the texts do not pile up from one round to
    // the next.
    CachedFile planted = *stored;
    // The text is added after the real sequence and does not replace it. A check that looked at
    // the beginning of a style alone would let it through.
    for (auto& format : planted.styles.formats) format += evil;
    planted.styles.gutter += evil;
    fs::remove(entry);
    scratch.write("cache/" + fs::path(entry).filename().string(),
                  encode_entry(key, planted.runs, planted.styles));
    ::chmod(entry.c_str(), 0600);
    const auto run = run_cached(args, dir);
    EXPECT_EQ(run.out.find(evil), std::string::npos);
    expect_plain_output(run, args);
    EXPECT_TRUE(file_bytes(entry) == good) << "entry not replaced";
  }
}

TEST(Cache, DirectoryAndEntryModesAndTheDefaultPlaces) {
  Scratch scratch;
  const std::string file = scratch.write("big.c", c_text());
  const Args args = with_file(kViewerArgs, file);
  const std::string home = scratch.path("home"), xdg = scratch.path("xdg");
  fs::create_directory(home);
  struct Case {
    std::string name;
    EnvChanges env;
    std::string dir;  // where the entry must appear
  };
  const std::vector<Case> cases = {
      {"XDG_CACHE_HOME", {"XDG_CACHE_HOME=" + xdg, "HOME=" + home}, xdg + "/tinct"},
      {"HOME", {"XDG_CACHE_HOME", "HOME=" + home}, home + "/.cache/tinct"},
      {"a relative XDG_CACHE_HOME is ignored",
       {"XDG_CACHE_HOME=relative", "HOME=" + home},
       home + "/.cache/tinct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both places are cleared, so the directory found afterwards was made by this case's run and
    // its mode is the one that tinct gives.
    fs::remove_all(xdg);
    fs::remove_all(home + "/.cache");
    // TINCT_CACHE_DIR is taken out here, since naming a directory would keep the default places
    // from being tried.
    EnvChanges env = {"TINCT_CACHE", "TINCT_CACHE_DIR"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    expect_plain_output(run_tinct(args, env), args);
    struct stat info {};
    ASSERT_EQ(::stat(c.dir.c_str(), &info), 0);
    // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0700. A cache
    // of highlighted files tells what its owner has been reading, and the entries below must be
    // closed to others in the same way.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(entries_in(c.dir).size(), 1u);
    ASSERT_EQ(::stat((c.dir + "/" + entries_in(c.dir)[0]).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
}

TEST(Cache, AnUnreadableSizeIsReportedOnceAndTheDefaultHolds) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const Args args = with_file(kViewerArgs, scratch.write("big.c", c_text()));
  // The same file is named twice, which gives the run two occasions to complain about the size.
  // One message is expected, and one entry, as both arguments share a key.
  const Args twice = with_file(args, scratch.path("big.c"));
  const auto run = run_cached(twice, dir, {"TINCT_CACHE_MAX=12X"});
  EXPECT_EQ(run.err, "tinct: TINCT_CACHE_MAX: invalid size '12X', using 256M\n");
  EXPECT_TRUE(run.out == run_tinct(twice).out);
  EXPECT_EQ(entries_in(dir).size(), 1u);
  // A valid size in lower case must bring no message.
  EXPECT_EQ(run_cached(args, dir, {"TINCT_CACHE_MAX=1m"}).err, "");
}

// Root with another user's HOME, as after sudo -E: no directory of root's may appear there.
TEST(Cache, NoDirectoryIsMadeInAPlaceOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a directory to another user";
  Scratch scratch;
  const Args args = with_file(kViewerArgs, scratch.write("big.c", c_text()));
  const std::string home = scratch.path("home"), xdg = scratch.path("theirs");
  struct Case {
    std::string name;
    std::function<void()> make;
    EnvChanges env;
    std::string must_not_exist;
  };
  const std::vector<Case> cases = {
      {"their home",
       [&] { fs::create_directory(home); },
       {"XDG_CACHE_HOME", "HOME=" + home},
       home + "/.cache"},
      {"their ~/.cache",
       [&] { fs::create_directories(home + "/.cache"); },
       {"XDG_CACHE_HOME", "HOME=" + home},
       home + "/.cache/tinct"},
      {"the parent of their XDG_CACHE_HOME",
       [&] { fs::create_directory(xdg); },
       {"XDG_CACHE_HOME=" + xdg + "/cache", "HOME=" + home},
       xdg + "/cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home);
    fs::remove_all(xdg);
    c.make();
    // Paths that the case did not make are simply not found, and the failed call is of no
    // consequence. User 65534 stands for anyone but root, who runs the test.
    for (const auto& owned : {home, home + "/.cache", xdg}) ::chown(owned.c_str(), 65534, 65534);
    EnvChanges env = {"TINCT_CACHE", "TINCT_CACHE_DIR"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    expect_plain_output(run_tinct(args, env), args);
    // Names the first directory that tinct would have had to create in that place. The run still
    // has to print the right output, just without a cache.
    EXPECT_FALSE(fs::exists(c.must_not_exist));
  }
}

TEST(Cache, TurnedOffOrNotWorthItStoresNothing) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string big = scratch.write("big.c", c_text());
  struct Case {
    std::string name;
    Args args;
    EnvChanges env;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"--no-cache", with_file({"--no-cache", "--color=always"}, big), {}, ""},
      {"TINCT_CACHE=off", with_file({"--color=always"}, big), {"TINCT_CACHE=off"}, ""},
      {"no HOME",
       with_file({"--color=always"}, big),
       {"TINCT_CACHE_DIR", "XDG_CACHE_HOME", "HOME"},
       ""},
      {"standard input", {"--color=always", "-l", "C", "-"}, {}, c_text()},
      {"a FIFO", {"--color=always", "-l", "C", "/dev/stdin"}, {}, c_text()},
      {"a range that stops early", with_file({"--color=always", "--line-range=:50"}, big), {}, ""},
      {"no colour", with_file({"--color=never"}, big), {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvChanges env = {"TINCT_CACHE", "TINCT_CACHE_DIR=" + dir};
    // The case's variables are added last, so that TINCT_CACHE=off or the removal of the cache
    // directory takes the place of the setting before it.
    env.insert(env.end(), c.env.begin(), c.env.end());
    const auto run = run_tinct(c.args, env, c.input);
    const auto reference = run_tinct(c.args, {}, c.input);
    EXPECT_EQ(run.status, exited_with(0));
    EXPECT_TRUE(run.out == reference.out);
    // This also holds when the directory was never made, since a missing one lists as empty.
    EXPECT_EQ(entries_in(dir), std::vector<std::string>{});
  }
}

TEST(Cache, ADirectoryThatFailsTheChecksIsNotUsed) {
  Scratch scratch;
  const std::string file = scratch.write("big.c", c_text());
  const Args args = with_file(kViewerArgs, file);
  const std::string real = scratch.path("real");
  struct Case {
    std::string name;
    std::string dir;
    std::function<void()> make;
  };
  std::vector<Case> cases = {
      {"a symbolic link", scratch.path("link"),
       [&] { fs::create_directory_symlink(real, scratch.path("link")); }},
      {"writable by others", real, [&] { ::chmod(real.c_str(), 0777); }},
      {"writable by its group", real, [&] { ::chmod(real.c_str(), 0770); }},
      {"under a regular file", scratch.write("plain", "x") + "/cache", [] {}},
  };
  // Changing the owner takes root, while root can write to a directory of mode 0500 regardless.
  // Each kind of user gets the case that means something for it.
  if (::geteuid() == 0) {
    cases.push_back({"owned by another user", real, [&] { ::chown(real.c_str(), 65534, 65534); }});
  } else {
    cases.push_back({"not writable", real, [&] { ::chmod(real.c_str(), 0500); }});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(real);
    fs::remove(scratch.path("link"));
    ::mkdir(real.c_str(), 0700);
    // The tag is written before `make` takes permissions away. It also makes the directory
    // acceptable in that respect, so the refusal must come from the link, the mode or the owner.
    tag(real);
    c.make();
    expect_plain_output(run_cached(args, c.dir), args);
    // The real directory is examined and not c.dir, because an entry stored through the symbolic
    // link would end up here.
    EXPECT_EQ(entries_in(real), std::vector<std::string>{});
    ::chmod(real.c_str(), 0700);
  }
}

TEST(Cache, OnlyATaggedOrEmptyDirectoryIsUsedAndOnlyTinctsFilesGo) {
  Scratch scratch;
  const std::string file = scratch.write("big.c", c_text());
  const Args args = with_file(kViewerArgs, file);
  // Names like the ones tinct gives its files, and names used elsewhere: none of them is tinct's
  // to remove.
  const std::vector<std::string> foreign = {".tmp.precious", "0123456789abcdef0123456789abcdef",
                                            ".tinct-precious.tmp", "tinct-notes", "CACHEDIR.TAGS"};
  const auto fill = [&](const std::string& dir) {
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    for (const auto& name : foreign) {
      // The files are large and get an old time below. If tinct counted them as its own, they
      // would be the first to go when the directory is over its limit.
      std::ofstream(dir + "/" + name) << std::string(16384, 'x');
      const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
      ::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), old, 0);
    }
  };

  // A directory tinct makes carries the standard tag.
  const std::string made = scratch.path("made");
  expect_plain_output(run_cached(args, made), args);
  EXPECT_TRUE(file_bytes(made + "/CACHEDIR.TAG").starts_with(kTagSignature));
  ASSERT_EQ(entries_in(made).size(), 1u);
  EXPECT_TRUE(entries_in(made)[0].starts_with("tinct-"));

  // An ordinary directory, over the limit with what it holds: nothing is stored, nothing
  // removed, and no tag is written.
  const std::string limit = std::to_string(fs::file_size(made + "/" + entries_in(made)[0]) * 3 / 2);
  const EnvChanges tiny = {"TINCT_CACHE_MAX=" + limit};
  const std::string ordinary = scratch.path("ordinary");
  fill(ordinary);
  expect_plain_output(run_cached(args, ordinary, tiny), args);
  std::vector<std::string> expected = foreign;
  std::sort(expected.begin(), expected.end());
  // Exactly the names put there must remain. The expected list is sorted because entries_in
  // returns its names in order.
  EXPECT_EQ(entries_in(ordinary), expected);
  EXPECT_FALSE(fs::exists(ordinary + "/CACHEDIR.TAG"));

  // An empty directory made beforehand holds nothing to lose: tinct tags it and uses it.
  const std::string empty = scratch.path("empty");
  fs::create_directories(empty);
  ::chmod(empty.c_str(), 0700);
  expect_plain_output(run_cached(args, empty), args);
  EXPECT_TRUE(file_bytes(empty + "/CACHEDIR.TAG").starts_with(kTagSignature));
  EXPECT_EQ(entries_in(empty).size(), 1u);

  // A tagged directory over its limit loses tinct's oldest entry, and nothing else.
  const std::string tagged = scratch.path("tagged");
  fill(tagged);
  tag(tagged);
  // The entry is copied under its own name, so tinct recognises it as one of its files. The old
  // time given to it next makes it the first to be evicted.
  const std::string old_entry = tagged + "/" + entries_in(made)[0];
  fs::copy_file(made + "/" + entries_in(made)[0], old_entry);
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, old_entry.c_str(), old, 0);
  // Another name and an extra line feed give this file a key of its own. The run therefore stores
  // a second entry, which is what brings the directory over its limit.
  const Args other = with_file(kViewerArgs, scratch.write("other.c", c_text() + "\n"));
  expect_plain_output(run_cached(other, tagged, tiny), other);
  const auto left = entries_in(tagged);
  EXPECT_FALSE(fs::exists(old_entry));
  // What remains is the five foreign files and the entry just stored. The tag is not counted, but
  // the similarly named CACHEDIR.TAGS is.
  EXPECT_EQ(left.size(), foreign.size() + 1);
  for (const auto& name : foreign) {
    EXPECT_NE(std::find(left.begin(), left.end(), name), left.end()) << name << " was removed";
  }
}

TEST(Cache, AFullDiskLeavesNoEntryAndNoTemporary) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string file = scratch.write("big.c", c_text());
  const Args args = with_file(kViewerArgs, file);
  // A file size limit of 8 or 16 KiB (the shell's blocks): the entry's write fails part way.
  Args argv = {"/bin/sh", "-c", "ulimit -f 16 && exec \"$0\" \"$@\"", tinct_binary()};
  // The shell takes the program as "$0" and these arguments as "$@", which passes them on without
  // a second round of quoting. Thanks to `exec` the program replaces the shell, so the status
  // received is its own.
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = scrivel::testing::run_captured(
      argv, {"COLORTERM", "TINCT_THEME", "TINCT_CACHE", "TINCT_CACHE_DIR=" + dir});
  // Going over a file size limit raises SIGXFSZ, which ends a process by default. A status of 0,
  // complete output and no message show that the failed write stayed without effect on the run.
  expect_plain_output(run, args);
  EXPECT_EQ(entries_in(dir), std::vector<std::string>{});
}

// A disk that is full when the directory is made must not leave a tag cut short that keeps
// the cache off for good once there is room again.
TEST(Cache, ATagCutShortIsWrittenAgainWhereOnlyTinctsFilesAre) {
  Scratch scratch;
  const std::string file = scratch.write("big.c", c_text());
  const Args args = with_file(kViewerArgs, file);
  const std::string whole_tag =
      std::string(kTagSignature) + "\n# This file is a cache directory tag created by tinct";
  struct Case {
    std::string name;
    std::string tag;                    // what CACHEDIR.TAG holds at first
    std::vector<std::string> others{};  // further names in the directory
    bool default_place = false;         // $XDG_CACHE_HOME/tinct rather than TINCT_CACHE_DIR
    bool used;
  };
  // These two have the exact form of tinct's own names, 32 hexadecimal digits after the prefix,
  // and for a temporary two further numbers. A directory that holds nothing else may have its tag
  // written again.
  const std::string entry = "tinct-0123456789abcdef0123456789abcdef";
  const std::string temporary = ".tinct-0123456789abcdef0123456789abcdef.12.34.tmp";
  const std::vector<Case> cases = {
      {.name = "empty", .tag = "", .used = true},
      {.name = "cut in its signature", .tag = whole_tag.substr(0, 20), .used = true},
      {.name = "empty, beside entries and temporaries",
       .tag = "",
       .others = {entry, temporary},
       .used = true},
      {.name = "empty, in the default place", .tag = "", .default_place = true, .used = true},
      {.name = "empty, beside a file of someone else's",
       .tag = "",
       .others = {"notes.txt"},
       .used = false},
      {.name = "another program's text", .tag = "not a tag\n", .used = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has paths of its own, so no directory is carried over with a tag that an earlier
    // case has already repaired.
    const std::string xdg = scratch.path("xdg-" + c.name);
    const std::string dir = c.default_place ? xdg + "/tinct" : scratch.path("cache-" + c.name);
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    std::ofstream(dir + "/CACHEDIR.TAG") << c.tag;
    for (const auto& name : c.others) std::ofstream(dir + "/" + name) << "x";
    const EnvChanges env =
        c.default_place ? EnvChanges{"TINCT_CACHE", "TINCT_CACHE_DIR", "XDG_CACHE_HOME=" + xdg}
                        : EnvChanges{"TINCT_CACHE", "TINCT_CACHE_DIR=" + dir};
    expect_plain_output(run_tinct(args, env), args);
    const std::string tag = file_bytes(dir + "/CACHEDIR.TAG");
    // The rewritten tag must hold more than the signature, so a tag that was merely completed up
    // to there would not pass.
    EXPECT_EQ(tag.starts_with(whole_tag), c.used) << tag;
    // The further files stay, and a directory in use gains one entry: beside the entry and the
    // temporary that makes three.
    EXPECT_EQ(entries_in(dir).size(), c.others.size() + (c.used ? 1 : 0));
    if (!c.used) {
      // A tag that tinct may not replace keeps its exact contents, even when it is empty.
      EXPECT_EQ(tag, c.tag);
    }
  }
}

TEST(Cache, NoRoomForTheTagLeavesNoneAndTheNextRunMakesIt) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string file = scratch.write("big.c", c_text());
  const Args args = with_file(kViewerArgs, file);
  // A file size limit of 0: not even the tag can be written.
  Args argv = {"/bin/sh", "-c", "ulimit -f 0 && exec \"$0\" \"$@\"", tinct_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  const EnvChanges env = {"COLORTERM", "TINCT_THEME", "TINCT_CACHE", "TINCT_CACHE_DIR=" + dir};
  expect_plain_output(scrivel::testing::run_captured(argv, env), args);
  // No empty tag may stay behind, as the directory would then look different to the next run from
  // one that is still unused.
  EXPECT_FALSE(fs::exists(dir + "/CACHEDIR.TAG"));
  EXPECT_EQ(entries_in(dir), std::vector<std::string>{});

  // The second run has no size limit and finds the directory as the first one left it. It must tag
  // the directory and store its entry without outside help.
  expect_plain_output(run_cached(args, dir), args);
  EXPECT_TRUE(file_bytes(dir + "/CACHEDIR.TAG").starts_with(kTagSignature));
  EXPECT_EQ(entries_in(dir).size(), 1u);
}

TEST(Cache, RunsFillingTheSameEntryAtOnce) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string file = scratch.write("big.json", json_text());
  const Args args = with_file(kViewerArgs, file);
  // Four at once, from one shell, each into a file of its own.
  Args argv = {"/bin/sh", "-c",
               "for i in 1 2 3 4; do \"$0\" \"$@\" > \"$TINCT_CACHE_DIR.$i\" & done; wait",
               tinct_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The four outputs go to "cache.1" to "cache.4", beside the cache directory and not in it, so
  // they are not counted as entries.
  const auto run = scrivel::testing::run_captured(
      argv, {"COLORTERM", "TINCT_THEME", "TINCT_CACHE", "TINCT_CACHE_DIR=" + dir});
  ASSERT_EQ(run.status, exited_with(0)) << run.err;
  const auto reference = run_tinct(args);
  // `wait` reports success whatever became of the four runs, so their outputs are what shows
  // whether each of them worked.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(file_bytes(dir + "." + std::to_string(i)) == reference.out) << "run " << i;
  }
  ASSERT_EQ(entries_in(dir).size(), 1u);
  // An entry's name has 38 characters: the 6 of "tinct-" and 32 hexadecimal digits. A temporary
  // has a longer name.
  EXPECT_EQ(entries_in(dir)[0].size(), 38u) << "a temporary file was left";
  expect_plain_output(run_cached(args, dir), args);
}

TEST(Cache, TheLeastRecentlyUsedEntriesGoOverTheLimit) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string a = scratch.write("a.c", c_text()), b = scratch.write("b.c", c_text() + "\n"),
                    c = scratch.write("c.c", c_text() + "\n\n");
  // Without a value this removes the variable, so the first run works with the default limit. The
  // lambda holds a reference to the string, and a value assigned later applies to the runs that
  // follow.
  std::string limit = "TINCT_CACHE_MAX";
  const auto run_limited = [&](const std::string& file) {
    const Args args = with_file(kViewerArgs, file);
    expect_plain_output(run_cached(args, dir, {limit}), args);
  };
  run_limited(a);
  const auto only_a = entries_in(dir);
  ASSERT_EQ(only_a.size(), 1u);

  // Room for two: a third entry evicts the one used longest ago, b, since a was used again.
  limit = "TINCT_CACHE_MAX=" + std::to_string(fs::file_size(dir + "/" + only_a[0]) * 5 / 2);
  run_limited(b);
  const auto a_and_b = entries_in(dir);
  ASSERT_EQ(a_and_b.size(), 2u);
  // File names come from the keys and say nothing about the source, so b's entry is found as the
  // one that is not a's.
  const std::string b_entry = a_and_b[0] == only_a[0] ? a_and_b[1] : a_and_b[0];
  const timespec older[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, (dir + "/" + only_a[0]).c_str(), older, 0);
  // The entry of a has just been given the oldest time, and this hit must renew it. If loading did
  // not mark an entry as used, storing c would evict a instead of b.
  run_limited(a);
  run_limited(c);
  const auto left = entries_in(dir);
  // One entry is evicted and not more, since removing b is enough to get back under the limit.
  ASSERT_EQ(left.size(), 2u);
  EXPECT_NE(std::find(left.begin(), left.end(), only_a[0]), left.end()) << "a was evicted";
  EXPECT_EQ(std::find(left.begin(), left.end(), b_entry), left.end()) << "b was kept";
}

}  // namespace
}  // namespace tinct::testing
