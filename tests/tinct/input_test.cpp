// SPDX-License-Identifier: MIT
// The bytes of the one FILE operand from a descriptor tinct inherits (TINCT_INPUT_FD): read
// from the start whatever the descriptor's offset, under the operand's name, cached by the
// whole text; and ignored, or the usual read error, wherever it cannot apply.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scrivel/base/descriptor.hpp"
#include "tinct_run.hpp"

namespace tinct::testing {
namespace {

namespace fs = std::filesystem;
using scrivel::testing::exited_with;

// A sealed memfd holding `bytes`, left open across exec with its offset at `offset`.
scrivel::Descriptor sealed_copy(std::string_view bytes, off_t offset = 0) {
  // MFD_CLOEXEC is left out so that the descriptor survives exec under the same number, and
  // MFD_ALLOW_SEALING is needed because a memfd made without it refuses new seals.
  scrivel::Descriptor fd(::memfd_create("tinct-input", MFD_ALLOW_SEALING));
  EXPECT_GE(fd.get(), 0);
  EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // The seals go on after the write, since F_SEAL_WRITE would make that write fail. Writing also
  // leaves the offset at the end of the text, so it is set explicitly afterwards, even when the
  // caller wants 0.
  EXPECT_EQ(
      ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
  ::lseek(fd.get(), offset, SEEK_SET);
  return fd;
}

// The number means the same file in the child only while the caller's Descriptor is still open, so
// keep it alive until the run returns.
EnvChanges input(int fd) {
  return {"TINCT_INPUT_FD=" + std::to_string(fd)};
}

const std::string kPython = "def f(x):\n    return x  # one\n\n\tclass C: pass\n";

TEST(Input, TheOneFileComesFromTheDescriptorUnderItsOwnName) {
  Scratch scratch;
  // The real file holds other bytes: what is printed is the copy's, named and highlighted as
  // the file, from the copy's start though its offset is elsewhere, which stays where it was.
  const std::string path = scratch.write("script.py", kPython);
  // Offset 9 is just past "def f(x):", so a reader that began at the current offset would lose the
  // first line's text.
  const auto copy = sealed_copy(kPython, 9);
  for (const Args& args :
       {Args{"--style=full", "--force-colorization", "--terminal-width=40"},
        Args{"--style=header,grid,snip", "--force-colorization", "--wrap=never"},
        Args{"--color=never", "--decorations=never"}, Args{"--color=never", "--line-range=2:3"}}) {
    // The label reads two arguments, so each set above needs at least two.
    SCOPED_TRACE(args[0] + " " + args[1]);
    Args from_file = args, from_copy = args;
    from_file.push_back(path);
    from_copy.push_back(path);
    // The expected output is taken while the path still holds kPython. The file is then
    // overwritten for the second run, so reading the path instead of the descriptor would show,
    // and restored for the next round.
    const auto expected = run_tinct(from_file);
    scratch.write("script.py", "print('another text of the same name')\n");
    const auto run = run_tinct(from_copy, input(copy.get()));
    scratch.write("script.py", kPython);
    EXPECT_EQ(run.status, exited_with(0)) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == expected.out) << run.out;
    // Parent and child share one open file description, so an offset moved by the child and not
    // put back would be seen here.
    EXPECT_EQ(::lseek(copy.get(), 0, SEEK_CUR), 9);
  }
  // A name that is no file at all, and "-" (shown as STDIN) with something else on standard
  // input.
  const auto named = run_tinct({"--color=never", "--terminal-width=200", scratch.path("gone.py")},
                               input(copy.get()));
  EXPECT_EQ(named.status, exited_with(0)) << named.err;
  EXPECT_NE(named.out.find("File: " + scratch.path("gone.py")), std::string::npos) << named.out;
  EXPECT_NE(named.out.find("return x"), std::string::npos);
  const auto dash =
      run_tinct({"--color=never", "--terminal-width=30", "-"}, input(copy.get()), "stdin text\n");
  EXPECT_NE(dash.out.find("File: STDIN"), std::string::npos);
  EXPECT_NE(dash.out.find("return x"), std::string::npos);
  EXPECT_EQ(dash.out.find("stdin text"), std::string::npos);
}

TEST(Input, ABigCopyReadOnThreadsIsTheFile) {
  Scratch scratch;
  std::string text;
  // The size is tested before each append, so the text ends with the first whole line that reaches
  // 5 MiB. Each line carries its own number, as in "static int value_3 = 21;", so lost or
  // reordered pieces change the output.
  for (int i = 0; text.size() < (5u << 20); ++i) {
    text += "static int value_" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n";
  }
  const std::string path = scratch.write("big.c", text);
  const auto copy = sealed_copy(text, 12345);
  const Args args = {"--style=full", "--color=never", "--jobs=8", "--terminal-width=80", path};
  const auto expected = run_tinct(args);
  const auto run = run_tinct(args, input(copy.get()));
  EXPECT_EQ(run.status, exited_with(0)) << run.err;
  EXPECT_TRUE(run.out == expected.out);
}

TEST(Input, TheCacheKeysTheCopyByItsWholeText) {
  Scratch scratch;
  const std::string path = scratch.write("same.py", kPython);
  const EnvChanges cached = {"TINCT_CACHE", "TINCT_CACHE_DIR=" + scratch.path("cache")};
  const Args args = {"--style=full", "--force-colorization", "--terminal-width=60", path};
  const auto with = [&](const scrivel::Descriptor& fd) {
    EnvChanges env = cached;
    env.push_back("TINCT_INPUT_FD=" + std::to_string(fd.get()));
    return env;
  };
  // The same name and size, other bytes: each copy its own entry, never the other's.
  std::string changed = kPython;
  // Both words have three letters, so the size stays the same and only the content tells the
  // copies apart.
  changed.replace(changed.find("one"), 3, "two");
  const auto first = sealed_copy(kPython), second = sealed_copy(changed);
  // The file is left holding the changed text, so in the rounds below the first copy's output
  // cannot come from the path.
  const auto first_expected = run_tinct(args);
  scratch.write("same.py", changed);
  const auto second_expected = run_tinct(args);
  // If the two outputs were equal, an entry served for the wrong copy would go unnoticed.
  ASSERT_NE(first_expected.out, second_expected.out);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "cold" : "warm");
    EXPECT_TRUE(run_tinct(args, with(first)).out == first_expected.out);
    EXPECT_TRUE(run_tinct(args, with(second)).out == second_expected.out);
  }
  std::size_t entries = 0;
  for (const auto& item : fs::directory_iterator(scratch.path("cache"))) {
    entries += item.path().filename().string().starts_with("tinct-") ? 1 : 0;
  }
  // Four runs leave two entries: a key of name and size alone would give one, and a key that
  // varied between rounds would give more.
  EXPECT_EQ(entries, 2u);
}

TEST(Input, IgnoredWithoutExactlyOneFileOrAProperNumber) {
  Scratch scratch;
  const std::string a = scratch.write("a.txt", "from a\n"), b = scratch.write("b.txt", "from b\n");
  const auto copy = sealed_copy("from the copy\n");
  const std::string fd = std::to_string(copy.get());
  struct Case {
    std::string name;
    Args args;
    std::string value;
    std::string input{};
  };
  // With descriptor 5, the sign and blank cases pass "+5" and "5 ", which a lenient number parser
  // could take as 5. The last value has twenty digits and exceeds even an unsigned 64-bit integer.
  const std::vector<Case> cases = {
      {"two files", {a, b}, fd},
      {"no file: standard input", {}, fd, "from stdin\n"},
      {"empty", {a}, ""},
      {"a sign", {a}, "+" + fd},
      {"a blank", {a}, fd + " "},
      {"not a number", {a}, "three"},
      {"too large", {a}, "99999999999999999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args args = {"--color=never", "--terminal-width=30"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The reference run has the same arguments and standard input but no variable, so equal output
    // means the value had no effect.
    const auto expected = run_tinct(args, {}, c.input);
    const auto run = run_tinct(args, {"TINCT_INPUT_FD=" + c.value}, c.input);
    EXPECT_EQ(run.status, exited_with(0)) << run.err;
    EXPECT_TRUE(run.out == expected.out) << run.out;
    EXPECT_EQ(run.out.find("from the copy"), std::string::npos);
  }
}

TEST(Input, ADescriptorThatCannotBeReadIsTheFilesReadError) {
  Scratch scratch;
  const std::string path = scratch.write("a.txt", "text\n");
  scrivel::Descriptor write_only(::open(scratch.path("w").c_str(), O_WRONLY | O_CREAT, 0600));
  // A failed open would give "-1", which is not a descriptor number, and the loop would no longer
  // test a read error.
  ASSERT_GE(write_only.get(), 0);
  // Reading a number that is not open and reading a descriptor opened only for writing both fail
  // with EBADF, hence one message for both. The first case relies on 987 being unused in the test
  // process.
  for (const std::string& value : {std::string("987"), std::to_string(write_only.get())}) {
    SCOPED_TRACE(value);
    for (const Args& args : {Args{"--style=full", "--color=never", "--terminal-width=60", path},
                             Args{"--style=full", "--force-colorization", path}}) {
      const auto run = run_tinct(args, {"TINCT_INPUT_FD=" + value});
      EXPECT_EQ(run.status, exited_with(1));
      EXPECT_EQ(run.err, "tinct: " + path + ": Bad file descriptor\n");
      EXPECT_NE(without_sgr(run.out).find("<Bad file descriptor>"), std::string::npos) << run.out;
      // The file's content is "text", which its name "a.txt" does not contain, so finding it would
      // mean tinct had fallen back to the path.
      EXPECT_EQ(run.out.find("text"), std::string::npos);
    }
    const auto copied =
        run_tinct({"--decorations=never", "--color=never", path}, {"TINCT_INPUT_FD=" + value});
    EXPECT_EQ(copied.status, exited_with(1));
    EXPECT_EQ(copied.err, "tinct: " + path + ": Bad file descriptor\n");
    EXPECT_EQ(copied.out, "");
  }
}

}  // namespace
}  // namespace tinct::testing
