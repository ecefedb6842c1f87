// SPDX-License-Identifier: MIT
// Highlighting on several threads gives what one thread gives: the runs of real files from the
// machine's packages cut into many chunks, and tinct's bytes with --jobs in several layouts.
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Theme>

#include <KSyntaxHighlighting/Repository>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog.hpp"
#include "crew.hpp"
#include "highlight_file.hpp"
#include "read_text.hpp"
#include "text.hpp"
#include "tinct_run.hpp"

namespace tinct::testing {
namespace {

using scrivel::testing::exited_with;

// At most this much of each file, cut at a line end, keeps the suite quick.
constexpr std::size_t kMaxBytes = 256 * 1024;

// Reads once into a full-size buffer and lets gcount() give the true length, so a short file keeps
// only its own bytes. When the buffer is filled, everything after the last line feed is dropped.
// Without a line feed, rfind gives npos, npos + 1 wraps to 0 and the result is empty.
std::string read_head(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(kMaxBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() == kMaxBytes) bytes.resize(bytes.rfind('\n') + 1);
  return bytes;
}

// The search for a line feed starts at the halfway byte, so the piece begins a line of its own. In
// "a\nb\nc\n" it starts at byte 3, which is a line feed, and the piece goes in at byte 4, before
// "c". Text with no line feed in its second half gets the piece at its end.
std::string insert_middle(std::string text, std::string_view piece) {
  const auto middle = text.find('\n', text.size() / 2);
  return text.insert(middle == std::string::npos ? text.size() : middle + 1, piece);
}

// Puts a carriage return before every line feed without looking at what precedes it, so the input
// should have bare line feeds.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// ASCII text as UTF-16LE with its byte order mark.
std::string as_utf16(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    // A byte outside ASCII becomes '?', one for each byte, so a three-byte UTF-8 character turns
    // into three. This keeps every unit two bytes wide, with the zero below as its high byte.
    out += static_cast<char>(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    out += '\0';
  }
  return out;
}

// The five bytes hold a byte no UTF-8 text contains, a lead byte followed by '(' and a three-byte
// sequence cut after two. They go in at 1000, 8919, 16838 and so on, counted in the growing text.
// Text of 1000 bytes or fewer comes back unchanged.
std::string with_invalid_utf8(std::string text) {
  for (std::size_t i = 1000; i < text.size(); i += 7919) text.insert(i, "\xFF\xC3(\xE2\x82");
  return text;
}

// One real file and how to alter it before highlighting. Both suites take this type, but
// JobsOption uses only the name, the path and the change. The name becomes part of the test's
// name, so it must be unique within its suite and made of letters and digits.
struct Input {
  std::string name;
  std::string path;
  // The default returns the text as it is, so the tests can call this without checking for an
  // empty function.
  std::function<std::string(std::string)> change = [](std::string text) { return text; };
  std::uint64_t lines = UINT64_MAX;  // the lines highlighted, as a line range asks
  std::string language{};            // when the name tells none
};

// GoogleTest finds this by argument-dependent lookup. Without it, a failure would show the
// parameter as raw bytes of the object.
void PrintTo(const Input& input, std::ostream* out) {
  *out << input.name;
}

const std::vector<Input> kInputs = {
    {.name = "C", .path = "/usr/include/elf.h"},
    {.name = "Cpp", .path = "/usr/include/c++/12/bits/stl_algo.h"},
    {.name = "Python", .path = "/usr/lib/python3/dist-packages/pyparsing/core.py"},
    {.name = "Shell", .path = "/usr/share/bash-completion/bash_completion", .language = "Bash"},
    {.name = "Markdown", .path = "/usr/share/doc/nodejs/api/fs.md"},
    {.name = "Json", .path = "/usr/share/lintian/data/architectures/host.json"},
    {.name = "Xml", .path = "/usr/share/X11/xkb/rules/evdev.xml"},
    {.name = "JavaScript", .path = "/usr/share/javascript/jquery/jquery.js"},
    {.name = "Perl", .path = "/usr/share/perl/5.36.0/perl5db.pl"},
    {.name = "UnclosedComment",
     .path = "/usr/include/elf.h",
     .change = [](std::string text) { return insert_middle(std::move(text), "/* open\n"); }},
    {.name = "UnclosedString",
     .path = "/usr/lib/python3/dist-packages/pyparsing/core.py",
     .change = [](std::string text) { return insert_middle(std::move(text), "x = \"\"\"\n"); }},
    {.name = "OneHugeLine",
     .path = "/usr/include/elf.h",
     .change =
         [](std::string text) {
           // Each round adds 19 bytes, so the line ends at 300,010 bytes, far more than the 2048
           // bytes per thread the test asks for.
           std::string line;
           while (line.size() < 300000) line += "int x = 1; /* y */ ";
           return insert_middle(std::move(text), line + "\n");
         }},
    {.name = "Crlf", .path = "/usr/include/elf.h", .change = with_crlf},
    {.name = "Utf16", .path = "/usr/include/c++/12/bits/stl_algo.h", .change = as_utf16},
    {.name = "InvalidUtf8", .path = "/usr/include/elf.h", .change = with_invalid_utf8},
    {.name = "LineRange", .path = "/usr/include/c++/12/bits/stl_algo.h", .lines = 3000},
    // Where a scan of the nesting guesses wrong, the pass finds the true state all the same.
    {.name = "JsonBracketsInStrings",
     .path = "/usr/share/lintian/data/architectures/host.json",
     .change =
         [](std::string text) {
           for (std::size_t at = text.find(",\n"); at != std::string::npos && at < text.size();
                at = text.find(",\n", at + 9000)) {
             text.insert(at + 2, "\"[{\\\"\": \"}]\\\\\", \"\\\"{\": \"[\",\n");
           }
           return text;
         }},
    {.name = "JavaScriptRegularExpressionsAndTemplates",
     .path = "/usr/share/javascript/jquery/jquery.js",
     .change =
         [](std::string text) {
           for (std::size_t at = text.find(";\n"); at != std::string::npos && at < text.size();
                at = text.find(";\n", at + 7000)) {
             text.insert(at + 2,
                         "x = a / b; y = /[{]/.test(s) ? `${ {a: `}`} }` : '{';\n"
                         "return /}/g; // }\nz = \"a\\\n{\"; /* { */ w = `\n${\n"
                         "v }`;\n");
           }
           return text;
         }},
};

class Threads : public ::testing::TestWithParam<Input> {};

// Held in memory, and read again from a file piece by piece as the chunks need it: the runs of
// one thread, and of the text held, every time.
TEST_P(Threads, GiveTheRunsOfOneThread) {
  const Input& input = GetParam();
  if (!std::filesystem::exists(input.path)) GTEST_SKIP() << input.path << " is not installed";
  const std::string bytes = input.change(read_head(input.path));
  const Text held = decode_text(bytes);
  const Scratch scratch;
  const auto in_pieces = read_text(scratch.write("input", bytes));
  ASSERT_TRUE(in_pieces.has_value());
  KSyntaxHighlighting::Repository repository;
  const auto definition = input.language.empty()
                              ? detect_language(repository, input.path, held.head())
                              : find_language(repository, input.language).value();
  ASSERT_TRUE(definition.isValid());
  const FileRuns one = highlight_file(definition, held, input.lines, 1);
  ASSERT_GT(one.lines(), 100u);
  for (const Text* text : {&held, &*in_pieces}) {
    SCOPED_TRACE(text == &held ? "held" : "read in pieces");
    for (const unsigned jobs : {1u, 2u, 3u, 8u, 16u}) {
      SCOPED_TRACE(jobs);
      // A thread for every 2 KB, so that even these files are cut into many chunks.
      const FileRuns many = highlight_file(definition, *text, input.lines, jobs, 2048);
      EXPECT_EQ(many.starts, one.starts);
      EXPECT_TRUE(many.runs == one.runs);
    }
  }
}

// The generator names each test after its input, where the default would be an index.
INSTANTIATE_TEST_SUITE_P(RealFiles, Threads, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return info.param.name; });

// A crew started before any file is known serves one file after another, whichever language
// each is in and whether or not its threads were told of that language first.
TEST(Crew, ServesFileAfterFileWithTheRunsOfOneThread) {
  struct Case {
    std::string name;
    std::string path;
    std::string primed{};  // the language the crew is told of first; empty: none
  };
  const std::vector<Case> cases = {
      {.name = "Primed", .path = "/usr/include/sqlite3.h", .primed = "C"},
      {.name = "PrimedOtherLanguage",
       .path = "/usr/share/javascript/jquery/jquery.js",
       .primed = "Python"},
      {.name = "NotPrimed", .path = "/usr/include/c++/12/bits/stl_algo.h"},
      {.name = "SameLanguageAgain", .path = "/usr/include/elf.h", .primed = "C"},
  };
  KSyntaxHighlighting::Repository repository;
  Crew crew(3);
  ASSERT_GT(crew.size(), 0u);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    if (!std::filesystem::exists(test.path)) continue;
    const Text text = decode_text(read_head(test.path));
    const auto definition = detect_language(repository, test.path, text.head());
    ASSERT_TRUE(definition.isValid());
    if (!test.primed.empty()) crew.prime(find_language(repository, test.primed).value());
    const FileRuns one = highlight_file(definition, text, UINT64_MAX, 1);
    const FileRuns many = highlight_file(definition, text, UINT64_MAX, 16, 2048, &crew);
    EXPECT_EQ(many.starts, one.starts);
    EXPECT_TRUE(many.runs == one.runs);
  }
}

// Several files in one run, large and small, in different languages, share its helpers.
TEST(JobsOption, SeveralFilesGiveTheBytesOfOneJob) {
  Args args = {"--style=full", "--terminal-width=100", "--force-colorization"};
  for (const std::string path : {"/usr/include/sqlite3.h", "/usr/share/javascript/jquery/jquery.js",
                                 "/usr/include/elf.h", "/usr/include/sqlite3.h"}) {
    if (std::filesystem::exists(path)) args.push_back(path);
  }
  if (args.size() < 5) GTEST_SKIP() << "too few of the files are installed";
  Args one = args;
  one.push_back("--jobs=1");
  const auto expected = run_tinct(one, {});
  ASSERT_EQ(expected.status, exited_with(0));
  for (const std::string jobs : {"2", "8"}) {
    SCOPED_TRACE(jobs);
    Args many = args;
    many.push_back("--jobs=" + jobs);
    const auto run = run_tinct(many, {});
    EXPECT_EQ(run.status, exited_with(0));
    EXPECT_TRUE(run.out == expected.out) << "output differs";
  }
}

// Through the binary, at the size where tinct itself cuts a file, in several layouts.
class JobsOption : public ::testing::TestWithParam<Input> {};

// Unlike the suite above, this takes the whole file and compares the output of separate processes,
// so reading, layout and printing are covered along with highlighting.
TEST_P(JobsOption, GivesTheBytesOfOneJob) {
  const Input& input = GetParam();
  if (!std::filesystem::exists(input.path)) GTEST_SKIP() << input.path << " is not installed";
  Scratch scratch;
  std::ifstream in(input.path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The copy keeps the extension, for example "input.h", so the language can still be told from
  // the name. The path must contain a dot, since substr throws when rfind finds none.
  const std::string file =
      scratch.write("input" + input.path.substr(input.path.rfind('.')), input.change(bytes.str()));
  const std::vector<std::pair<Args, EnvChanges>> layouts = {
      {{"--style=full", "--terminal-width=100"}, {}},
      {{"--style=plain", "--wrap=never"}, {"COLORTERM=truecolor"}},
      {{"--style=numbers,snip", "--terminal-width=37", "--line-range=100:900",
        "--line-range=2000:"},
       {}},
      {{"--style=grid,header", "--terminal-width=7", "--tabs=3"}, {}},
  };
  for (const auto& [layout, env] : layouts) {
    // The first option differs between the layouts, so it is enough to tell them apart in a
    // failure.
    SCOPED_TRACE(layout[0]);
    Args args = layout;
    // The output goes to a pipe, so colour has to be forced for the comparison to include it.
    args.insert(args.end(), {"--force-colorization", file});
    Args one = args;
    one.push_back("--jobs=1");
    const auto expected = run_tinct(one, env);
    // Stops the test here, because output from a failed reference run would be nothing to compare
    // with.
    ASSERT_EQ(expected.status, exited_with(0));
    for (const std::string jobs : {"2", "3", "8", "16"}) {
      SCOPED_TRACE(jobs);
      Args many = args;
      many.push_back("--jobs=" + jobs);
      const auto run = run_tinct(many, env);
      EXPECT_EQ(run.status, exited_with(0));
      EXPECT_TRUE(run.out == expected.out) << "output differs";
    }
  }
}

// JSON of about 600 KB in one object, nested up to ten deep on lines of their own, with strings
// that hold brackets and quotes: the nesting closes only at the end.
std::string nested_json(std::string) {
  std::string text = "{\n";
  const std::function<void(int, std::uint64_t)> value = [&](int depth, std::uint64_t seed) {
    const std::string indent(2 * depth, ' ');
    if (depth < 10 && seed % 3 != 2) {
      const bool object = seed % 2 == 0;
      text += object ? "{\n" : "[\n";
      for (std::uint64_t i = 0; i < 2 + seed % 2; ++i) {
        text += indent + "  ";
        if (object) text += "\"key" + std::to_string(i) + " [{\\\"\": ";
        value(depth + 1, seed * 7 + i + 1);
        text += i + 1 < 2 + seed % 2 ? ",\n" : "\n";
      }
      text += indent + (object ? "}" : "]");
    } else {
      text += "\"a \\\" {value} " + std::to_string(seed) + "\"";
    }
  };
  for (std::uint64_t record = 0; text.size() < 600000; ++record) {
    text += "  \"record" + std::to_string(record) + "\": ";
    value(1, record);
    text += ",\n";
  }
  return text + "  \"end\": null\n}\n";
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, JobsOption,
    ::testing::Values(Input{.name = "Cpp", .path = "/usr/include/sqlite3.h"},
                      Input{.name = "NestedJson",
                            .path = "/usr/share/lintian/data/architectures/host.json",
                            .change = nested_json},
                      Input{.name = "JavaScript", .path = "/usr/share/javascript/jquery/jquery.js"},
                      Input{.name = "UnclosedComment",
                            .path = "/usr/include/sqlite3.h",
                            .change =
                                [](std::string text) {
                                  return insert_middle(std::move(text), "/* open\n");
                                }}),
    [](const auto& info) { return info.param.name; });

// C of about 3.5 MB: a few hundred threads' worth of chunks.
std::string generated_c() {
  std::string text;
  // The size decides the end, not the count. A line with a five-digit number takes 90 bytes, which
  // makes roughly 39,000 lines.
  for (int i = 0; text.size() < 3500000; ++i) {
    text += "/* block " + std::to_string(i) + " */ static const char* s" + std::to_string(i) +
            " = \"text\"; int f" + std::to_string(i) + "(int x) { return x + 1; }\n";
    // Starting with the first block, every 500th is followed by a comment that crosses a line end,
    // so the highlighter's state matters between lines.
    if (i % 500 == 0) text += "/* a comment\n   over two lines */\n";
  }
  return text;
}

// Threads reserve address space (stacks, malloc arenas) far beyond what they touch; under an
// address-space limit that one thread prints within, every number of jobs prints the same.
// The sanitizers reserve terabytes of address space, so their build cannot run under a limit.
TEST(MemoryLimit, EveryNumberOfJobsPrintsWhatOneJobPrints) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under the sanitizers";
#endif
  Scratch scratch;
  const std::string file = scratch.write("big.c", generated_c());
  // A bare name unsets the variable and NAME=value sets it. run_tinct is bypassed here, so its
  // clean environment has to be repeated.
  const EnvChanges env = {"COLORTERM", "TINCT_THEME", "TINCT_CACHE=off"};
  const auto limited = [&](const std::string& kib, const std::string& jobs) {
    // The shell takes the tinct path as $0 and the options as "$@", so nothing needs quoting. The
    // && keeps tinct from running without the limit, and exec puts it in the shell's place, so the
    // status captured is its own.
    const Args argv = {"/bin/sh",
                       "-c",
                       "ulimit -v " + kib + " && exec \"$0\" \"$@\"",
                       tinct_binary(),
                       "--force-colorization",
                       "--jobs=" + jobs,
                       file};
    return scrivel::testing::run_captured(argv, env);
  };
  for (const std::string kib : {"250000", "400000", "700000"}) {
    SCOPED_TRACE(kib);
    const auto one = limited(kib, "1");
    // One job must fit within the limit first; otherwise a failure with more jobs would say
    // nothing about threads.
    ASSERT_EQ(one.status, exited_with(0)) << one.err;
    for (const std::string jobs : {"4", "16", "64"}) {
      SCOPED_TRACE(jobs);
      const auto many = limited(kib, jobs);
      EXPECT_EQ(many.status, exited_with(0));
      // An empty error output shows that running short of address space is not even reported.
      EXPECT_EQ(many.err, "");
      EXPECT_TRUE(many.out == one.out) << "output differs";
    }
  }
}

}  // namespace
}  // namespace tinct::testing
