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
#include "entry.hpp"
#include "tinct_run.hpp"

namespace tinct::testing {
namespace {

namespace fs = std::filesystem;
using scrivel::testing::exited_with;

// --- Entries -----------------------------------------------------------------------------------

const std::vector<FormatName> kFormats = {
    {}, {"C", "Normal Text"}, {"C", "Keyword"}, {"Doxygen", "Comment"}};

FileRuns sample_runs() {
  FileRuns runs;
  runs.add_line(std::vector<Run>{{0, 3, 2}, {3, 5, 1}});
  runs.add_line(std::vector<Run>{});
  runs.add_line(std::vector<Run>{{2, 70000, 3}, {70002, 1, 0}});
  return runs;
}

CacheKey key_of(unsigned char fill) {
  CacheKey key;
  key.bytes.fill(fill);
  return key;
}

// Each run as "offset+length:format", lines separated by "|".
std::string show(const FileRuns& runs) {
  std::ostringstream out;
  for (std::size_t i = 0; i < runs.lines(); ++i) {
    if (i != 0) out << '|';
    for (const Run& run : runs.line(i))
      out << run.offset << '+' << run.length << ':' << run.format << ' ';
  }
  return out.str();
}

TEST(CacheEntry, ReadsBackWithThisRunsFormatIds) {
  const std::string entry = encode_entry(key_of(7), sample_runs(), kFormats);
  const auto same = decode_entry(entry, key_of(7), kFormats, 3);
  ASSERT_TRUE(same);
  EXPECT_EQ(show(*same), "0+3:2 3+5:1 ||2+70000:3 70002+1:0 ");

  // Another run loaded the definitions in another order, so the same formats have other ids.
  const std::vector<FormatName> renumbered = {
      {}, {"Doxygen", "Comment"}, {"Other", "Keyword"}, {"C", "Keyword"}, {"C", "Normal Text"}};
  const auto moved = decode_entry(entry, key_of(7), renumbered, 3);
  ASSERT_TRUE(moved);
  EXPECT_EQ(show(*moved), "0+3:3 3+5:4 ||2+70000:1 70002+1:0 ");
}

TEST(CacheEntry, AnythingButAWholeSoundEntryForTheKeyIsRefused) {
  const std::string good = encode_entry(key_of(7), sample_runs(), kFormats);
  const auto flipped = [&](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
  };
  struct Case {
    std::string name;
    std::string entry;
    CacheKey key = key_of(7);
    std::vector<FormatName> formats = kFormats;
    std::size_t lines = 3;
  };
  const std::vector<Case> cases = {
      {.name = "empty", .entry = ""},
      {.name = "header cut short", .entry = good.substr(0, 20)},
      {.name = "payload cut short", .entry = good.substr(0, good.size() - 1)},
      {.name = "bytes past the end", .entry = good + "x"},
      {.name = "a payload byte changed", .entry = flipped(good.size() - 2)},
      {.name = "magic changed", .entry = flipped(0)},
      {.name = "another entry version", .entry = flipped(8)},
      {.name = "checksum changed", .entry = flipped(40)},
      {.name = "made for another key", .entry = good, .key = key_of(8)},
      {.name = "a stored key byte changed", .entry = flipped(12)},
      {.name = "another line count", .entry = good, .lines = 4},
      {.name = "a format this run lacks",
       .entry = good,
       .formats = {{}, {"C", "Normal Text"}, {"C", "Keyword"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode_entry(c.entry, c.key, c.formats, c.lines));
  }
}

// An entry written as a file's runs come, in pieces of any size, is the entry of the whole.
TEST(CacheEntry, WrittenPieceByPieceIsTheEntryOfTheWhole) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  CacheSettings settings;
  settings.directory = dir;
  const auto cache = Cache::open(settings);
  ASSERT_TRUE(cache);
  const FileRuns whole = sample_runs();
  const std::string expected = encode_entry(key_of(9), whole, kFormats);
  const std::string path = dir + "/09090909090909090909090909090909";
  for (const std::size_t cut : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(cut);
    fs::remove(path);
    auto writer = cache->start_entry(key_of(9), kFormats);
    ASSERT_TRUE(writer);
    FileRuns head, tail;
    head.add_lines(whole, 0, cut);
    tail.add_lines(whole, cut, whole.lines());
    writer->add(head);
    writer->add(tail);
    writer->commit(whole.lines());
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_TRUE(bytes.str() == expected);
    // Nothing else is left in the directory: the scratch file had no name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
  // A writer dropped before its commit, or one given fewer lines than the file has, stores
  // nothing.
  fs::remove(path);
  {
    auto dropped = cache->start_entry(key_of(9), kFormats);
    ASSERT_TRUE(dropped);
    dropped->add(whole);
  }
  auto short_one = cache->start_entry(key_of(9), kFormats);
  ASSERT_TRUE(short_one);
  short_one->add(whole);
  short_one->commit(whole.lines() + 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 0);
}

TEST(CacheSettings, SizesWithBinaryMultiples) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> size;
  };
  const std::vector<Case> cases = {
      {"1048576", 1048576}, {"64K", 64u << 10},    {"64k", 64u << 10},
      {"256M", 256u << 20}, {"2G", 2ull << 30},    {"0", 0},
      {"", std::nullopt},   {"M", std::nullopt},   {"12X", std::nullopt},
      {"-1", std::nullopt}, {"1 M", std::nullopt}, {"99999999999G", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_cache_size(c.text), c.size);
  }
}

// --- The binary --------------------------------------------------------------------------------

// Texts just over the size tinct starts caching at, each with the nesting its language has.
std::string c_text() {
  std::string text;
  for (int i = 0; text.size() < kCacheMinBytes + 4096; ++i) {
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
  for (int i = 0; text.size() < kCacheMinBytes + 4096; ++i) {
    std::string open, close;
    for (int depth = 0; depth < 12; ++depth) {
      open += std::string(depth, ' ') + "{\"key" + std::to_string(depth) + "\": [" +
              std::to_string(i) + ", true, null, \"s\\\"t\",\n";
      close = std::string(depth, ' ') + "]}" + (depth == 0 ? ",\n" : "\n") + close;
    }
    text += open + "0\n" + close;
  }
  return text + "{}]\n";
}

std::string python_text() {
  std::string text;
  for (int i = 0; text.size() < kCacheMinBytes + 4096; ++i) {
    text += "class C" + std::to_string(i) + ":\n    \"\"\"Doc string\n    over lines.\"\"\"\n";
    text +=
        "    def f(self, x=" + std::to_string(i) + "):\n        return f'{x!r}' + r'\\d'  # c\n";
  }
  return text;
}

std::vector<std::string> entries_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& item : fs::directory_iterator(dir, ignored)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const Args kViewerArgs = {"--style=full", "--force-colorization", "--paging=never",
                          "--wrap=character", "--terminal-width=100"};

Args with_file(Args args, const std::string& path) {
  args.push_back(path);
  return args;
}

// Runs tinct with the cache on, in `dir`.
CapturedRun run_cached(const Args& args, const std::string& dir, EnvChanges more = {}) {
  EnvChanges env = {"TINCT_CACHE", "TINCT_CACHE_DIR=" + dir};
  env.insert(env.end(), more.begin(), more.end());
  return run_tinct(args, env);
}

// The output a run without the cache gives, which every cached run must match.
void expect_plain_output(const CapturedRun& run, const Args& args) {
  const auto reference = run_tinct(args);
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
      expect_plain_output(run_cached(args, dir), args);
      struct stat info {};
      ::stat(entry.c_str(), &info);
      const bool coloured = variant[1] != "--color=never";
      EXPECT_EQ(info.st_mtim.tv_sec != 1000000000, coloured) << "entry used without colour";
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
  EXPECT_EQ(entries_in(dir).size(), 2u);
}

TEST(Cache, UnsoundEntriesAreIgnoredAndReplaced) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string file = scratch.write("big.c", c_text());
  const Args args = with_file(kViewerArgs, file);
  ASSERT_EQ(run_cached(args, dir).status, exited_with(0));
  const std::string entry = dir + "/" + entries_in(dir).at(0);
  const std::string good = file_bytes(entry);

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
    fs::remove(entry);
    scratch.write("cache/" + fs::path(entry).filename().string(), c.bytes);
    ::chmod(entry.c_str(), 0600);
    expect_plain_output(run_cached(args, dir), args);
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
    fs::remove_all(xdg);
    fs::remove_all(home + "/.cache");
    EnvChanges env = {"TINCT_CACHE", "TINCT_CACHE_DIR"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    expect_plain_output(run_tinct(args, env), args);
    struct stat info {};
    ASSERT_EQ(::stat(c.dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(entries_in(c.dir).size(), 1u);
    ASSERT_EQ(::stat((c.dir + "/" + entries_in(c.dir)[0]).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
}

TEST(Cache, TurnedOffOrNotWorthItStoresNothing) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string big = scratch.write("big.c", c_text());
  const std::string small = scratch.write("small.c", c_text().substr(0, kCacheMinBytes - 1));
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
      {"a small file", with_file({"--color=always"}, small), {}, ""},
      {"standard input", {"--color=always", "-l", "C", "-"}, {}, c_text()},
      {"a FIFO", {"--color=always", "-l", "C", "/dev/stdin"}, {}, c_text()},
      {"a range that stops early", with_file({"--color=always", "--line-range=:50"}, big), {}, ""},
      {"no colour", with_file({"--color=never"}, big), {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvChanges env = {"TINCT_CACHE", "TINCT_CACHE_DIR=" + dir};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const auto run = run_tinct(c.args, env, c.input);
    const auto reference = run_tinct(c.args, {}, c.input);
    EXPECT_EQ(run.status, exited_with(0));
    EXPECT_TRUE(run.out == reference.out);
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
    c.make();
    expect_plain_output(run_cached(args, c.dir), args);
    EXPECT_EQ(entries_in(real), std::vector<std::string>{});
    ::chmod(real.c_str(), 0700);
  }
}

TEST(Cache, AFullDiskLeavesNoEntryAndNoTemporary) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string file = scratch.write("big.c", c_text());
  const Args args = with_file(kViewerArgs, file);
  // A file size limit of 8 or 16 KiB (the shell's blocks): the entry's write fails part way.
  Args argv = {"/bin/sh", "-c", "ulimit -f 16 && exec \"$0\" \"$@\"", tinct_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = scrivel::testing::run_captured(
      argv, {"COLORTERM", "TINCT_THEME", "TINCT_CACHE", "TINCT_CACHE_DIR=" + dir});
  expect_plain_output(run, args);
  EXPECT_EQ(entries_in(dir), std::vector<std::string>{});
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
  const auto run = scrivel::testing::run_captured(
      argv, {"COLORTERM", "TINCT_THEME", "TINCT_CACHE", "TINCT_CACHE_DIR=" + dir});
  ASSERT_EQ(run.status, exited_with(0)) << run.err;
  const auto reference = run_tinct(args);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(file_bytes(dir + "." + std::to_string(i)) == reference.out) << "run " << i;
  }
  ASSERT_EQ(entries_in(dir).size(), 1u);
  EXPECT_EQ(entries_in(dir)[0].size(), 32u) << "a temporary file was left";
  expect_plain_output(run_cached(args, dir), args);
}

TEST(Cache, TheLeastRecentlyUsedEntriesGoOverTheLimit) {
  Scratch scratch;
  const std::string dir = scratch.path("cache");
  const std::string a = scratch.write("a.c", c_text()), b = scratch.write("b.c", c_text() + "\n"),
                    c = scratch.write("c.c", c_text() + "\n\n");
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
  const std::string b_entry = a_and_b[0] == only_a[0] ? a_and_b[1] : a_and_b[0];
  const timespec older[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, (dir + "/" + only_a[0]).c_str(), older, 0);
  run_limited(a);
  run_limited(c);
  const auto left = entries_in(dir);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_NE(std::find(left.begin(), left.end(), only_a[0]), left.end()) << "a was evicted";
  EXPECT_EQ(std::find(left.begin(), left.end(), b_entry), left.end()) << "b was kept";
}

}  // namespace
}  // namespace tinct::testing
