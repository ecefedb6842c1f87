// SPDX-License-Identifier: MIT
// Files tinct is given: missing, unreadable, directories, FIFOs, standard input, several, large.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tinct_run.hpp"

namespace tinct::testing {
namespace {

using scrivel::testing::exited_with;

// Into a pipe, with nothing forcing colour or the frame, files print byte for byte like cat.
TEST(Files, IntoAPipeTheyPrintAsTheyAreUnlessColourOrTheFrameIsAsked) {
  Scratch scratch;
  // Tabs, a control character, invalid UTF-8, a carriage return and no final line feed.
  const std::string bytes = "int\tmain(void) {\n\x1b[31m\xff\xfe\r\n  return 0;\n}";
  // The bytes make four lines: the second holds the escape sequence, the invalid bytes and the
  // carriage return, the fourth is a lone brace without a line feed. So the range 2:3 must give
  // back lines two and three untouched, and the ranges 1 and 4: must join line one to the brace,
  // with no mark for the gap and no line feed added.
  const std::string a = scratch.write("a.c", bytes), b = scratch.write("b.txt", "one\ntwo\n");
  // These three outputs of tinct itself are the expected text for the cases that ask for colour or
  // a frame. Their arguments lack the --decorations=auto that the loop below puts first.
  const auto framed = run_tinct({"--color=never", "--terminal-width=30", a}).out;
  const auto coloured_framed = run_tinct({"--color=always", "--terminal-width=30", a}).out;
  const auto coloured_plain =
      run_tinct({"--color=always", "--style=plain", "--terminal-width=30", a}).out;
  // A framed reference equal to the raw bytes would let the case that asks for decorations pass on
  // a bare copy, so the test stops here.
  ASSERT_NE(framed, bytes);
  struct Case {
    std::string name;
    Args args;
    std::string out;
    // The default lets the cases that read named files leave the input out.
    std::string input{};
  };
  const std::vector<Case> cases = {
      {"one file", {a}, bytes},
      {"whatever the style", {"--style=full", a}, bytes},
      {"two files", {a, b}, bytes + "one\ntwo\n"},
      {"standard input", {"-"}, "from\nstdin", "from\nstdin"},
      {"a line range", {"--line-range=2:3", a}, "\x1b[31m\xff\xfe\r\n  return 0;\n"},
      {"two ranges and an open end",
       {"--line-range=1", "--line-range=4:", a},
       "int\tmain(void) {\n}"},
      {"decorations asked for",
       {"--decorations=always", "--color=never", "--terminal-width=30", a},
       framed},
      {"colour asked for draws no frame",
       {"--color=always", "--style=full", "--terminal-width=30", a},
       coloured_plain},
      {"--force-colorization asks for both",
       {"--force-colorization", "--terminal-width=30", a},
       coloured_framed},
      {"--decorations=never after it",
       {"--force-colorization", "--decorations=never", "--terminal-width=30", a},
       coloured_plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's own options follow this one, so a later --decorations=always, --decorations=never
    // or --force-colorization has to override it.
    Args args = {"--decorations=auto"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = run_tinct(args, {}, c.input);
    EXPECT_EQ(run.status, exited_with(0)) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == c.out) << run.out;
  }

  // A file that cannot be read is reported, and the others still copied.
  const auto missing = run_tinct({"--decorations=auto", scratch.path("nosuch"), b});
  // One unreadable file is enough for status 1, even though b.txt after it is copied in full.
  EXPECT_EQ(missing.status, exited_with(1));
  EXPECT_EQ(missing.err, "tinct: " + scratch.path("nosuch") + ": No such file or directory\n");
  EXPECT_EQ(missing.out, "one\ntwo\n");
}

TEST(Files, UnreadableOnesAreReportedFramedWithTheReasonAndTheOthersStillPrinted) {
  Scratch scratch;
  const std::string good = scratch.write("good.txt", "fine\n");
  ::mkdir(scratch.path("dir").c_str(), 0755);
  struct Case {
    std::string path;
    std::string reason;
  };
  // The reasons are the system's own error texts. The directory is a case of its own because it
  // exists, so a check for existence alone would let it through.
  std::vector<Case> cases = {{scratch.path("missing.txt"), "No such file or directory"},
                             {scratch.path("dir"), "Is a directory"}};
  // Root reads a file whatever its mode bits say, so mode 0 would cause no error there and the
  // case is added for other users only.
  if (::geteuid() != 0) {
    const std::string locked = scratch.write("locked.txt", "secret\n");
    ::chmod(locked.c_str(), 0);
    cases.push_back({locked, "Permission denied"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The header style draws no rules or numbers, so the expected output is just the name line and
    // the text. The good file comes second, which shows that the failure before it does not end
    // the run.
    const auto run = run_tinct({"--color=never", "--style=header", c.path, good});
    EXPECT_EQ(run.status, exited_with(1));
    EXPECT_EQ(run.err, "tinct: " + c.path + ": " + c.reason + "\n");
    // The reason appears twice: on standard error, and in angle brackets after the name where the
    // file's header would stand. No text row follows the failed file's header.
    EXPECT_EQ(run.out, "File: " + c.path + " <" + c.reason + ">\nFile: " + good + "\nfine\n");
  }
}

TEST(Files, SeveralFilesEachHaveTheirOwnFrame) {
  Scratch scratch;
  const std::string a = scratch.write("a.txt", "one\n"), b = scratch.write("b.txt", "two\n");
  // Five columns cannot hold the name line, so it is cut to the four letters of "File" and an
  // ellipsis.
  const auto run = run_tinct({"--color=never", "--style=header,grid", "--terminal-width=5", a, b});
  EXPECT_EQ(run.status, exited_with(0));
  const std::string rule = "─────\n";
  // The closing rule of the first file and the opening rule of the second stand next to each
  // other: frames are not shared, so two rules in a row are expected.
  EXPECT_EQ(without_sgr(run.out),
            rule + "File…\n" + rule + "one\n" + rule + rule + "File…\n" + rule + "two\n" + rule);
}

TEST(Files, StandardInputByDashOrByDefault) {
  // The empty list means no file operand at all. Both lists must give the same header and text.
  for (const Args& args : {Args{"-"}, Args{}}) {
    SCOPED_TRACE(args.size());
    Args full = {"--color=never", "--style=header"};
    full.insert(full.end(), args.begin(), args.end());
    const auto run = run_tinct(full, {}, "from stdin\n");
    EXPECT_EQ(run.out, "File: STDIN\nfrom stdin\n");
  }
}

TEST(Files, FifoIsReadLikeAStream) {
  Scratch scratch;
  const std::string fifo = scratch.path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // This pipe is a signal from the child to the parent: one byte says that the child has made its
  // open call on the FIFO, and the parent does not start tinct before it arrives.
  int opened[2];
  ASSERT_EQ(::pipe(opened), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // A writer that gives up after a few seconds, so a failing test cannot hang. It has the FIFO
    // open before tinct starts (O_RDWR does not wait for a reader): tinct reads a FIFO that
    // nobody writes to as empty.
    ::alarm(10);
    const int fd = ::open(fifo.c_str(), O_RDWR);
    (void)!::write(opened[1], "", 1);
    // The text is larger than the 64 KiB a Linux pipe holds by default, so the writer blocks until
    // tinct drains it, and tinct has to go on reading after a first partial read.
    const std::string text = std::string(200000, 'x') + "\nsecond\n";
    // A write may take fewer bytes than it was given, so the loop goes on from the count done so
    // far. It ends on an error, and does not start if the FIFO could not be opened.
    for (std::size_t done = 0; fd >= 0 && done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  char byte = 0;
  ::close(opened[1]);
  // The parent has closed its own copy of the write end first. If the child dies before it sends
  // the byte, the read then returns 0 and the assertion fails, where an open copy would leave it
  // waiting.
  ASSERT_EQ(::read(opened[0], &byte, 1), 1);
  ::close(opened[0]);
  // After this run the writer may still be blocked, if tinct stopped reading early, so it is
  // killed and then reaped. If it has already exited, it stays a zombie until waitpid, so its
  // process number cannot have passed to another process.
  const auto run = run_tinct({"--color=never", "--style=plain", "--wrap=never", fifo});
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, exited_with(0));
  EXPECT_EQ(run.out, std::string(200000, 'x') + "\nsecond\n");
}

TEST(Files, LargeFileAndLongLineComeOutWhole) {
  Scratch scratch;
  std::string many;
  for (int i = 0; i < 200000; ++i) many += "int value_" + std::to_string(i) + " = 0;\n";
  // The line is 8 MiB of z and six characters of comment marks, 8388614 columns without its line
  // feed.
  const std::string long_line = "/* " + std::string(8 << 20, 'z') + " */\n";
  const std::string many_path = scratch.write("many.c", many);
  const std::string long_path = scratch.write("long.c", long_line);

  const auto plain = run_tinct({"--color=never", "--style=plain", "--wrap=never", many_path});
  EXPECT_EQ(plain.out, many);

  const auto wrapped = run_tinct({"--force-colorization", "--terminal-width=100", long_path});
  EXPECT_EQ(wrapped.status, exited_with(0));
  // With the gutter's seven columns taken from 100, 93 are left for text. 8388614 / 93 rounds up
  // to 90201 rows, and the three header rows and the closing rule make 90205.
  const auto rows = rows_of(wrapped.out);
  // Three header rows, the line in rows of 93 columns, the closing rule.
  EXPECT_EQ(rows.size(), 3 + (long_line.size() - 1 + 92) / 93 + 1);
  std::string text;
  // The loop skips the three header rows and stops before the last row, the closing rule.
  for (std::size_t i = 3; i + 1 < rows.size(); ++i) {
    // The prefix is measured in bytes, as substr needs: it is seven columns wide but nine bytes
    // long, since the bar takes three in UTF-8. Continuation rows have blanks in place of the
    // number, so the same cut fits them.
    text += without_sgr(rows[i]).substr(std::string_view("   1 │ ").size());
  }
  EXPECT_EQ(text + "\n", long_line);
}

TEST(Files, OneHugeLineIsHighlightedOnlyAtItsHead) {
  // A minified XML file: the library's time on one line grows with the square of its length.
  std::string xml;
  // Whole elements are added until the text reaches 2 MiB, so it ends just after a closing tag. It
  // is plain ASCII, which makes bytes and columns the same for the row arithmetic below.
  for (int i = 0; xml.size() < (2 << 20); ++i) xml += "<a b=\"" + std::to_string(i) + "\">t</a>";
  Scratch scratch;
  const std::string path = scratch.write("minified.xml", xml + "\n");
  const auto run =
      run_tinct({"--force-colorization", "--style=plain", "--terminal-width=1000", path});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, exited_with(0));
  // The expected text is the XML with a line feed after every 1000 bytes. The last substr is
  // clamped to what is left, so a short final row needs no case of its own.
  EXPECT_EQ(without_sgr(run.out), [&] {
    std::string rows;
    for (std::size_t at = 0; at < xml.size(); at += 1000) rows += xml.substr(at, 1000) + "\n";
    return rows;
  }());
  const auto rows = rows_of(run.out);
  // Highlighting shows as escape sequences that without_sgr removes, so a highlighted first row
  // differs from its stripped form. The last row may hold just a reset on either side of its text.
  EXPECT_NE(rows.front(), without_sgr(rows.front())) << "the head is highlighted";
  EXPECT_EQ(rows.back(), "\x1b[0m" + without_sgr(rows.back()) + "\x1b[0m") << "the tail is plain";
}

TEST(Writing, ErrorsEndWithStatusOneAndAReaderGoneIsNoNews) {
  Scratch scratch;
  const std::string big = scratch.write("big.txt", std::string(1 << 20, 'x') + "\n");
  const std::string tinct = tinct_binary();
  // The paths go in as $0 and $1, so the shell does not parse them as script. With exec the shell
  // is replaced by tinct, and the status is tinct's own. Writes to /dev/full fail with ENOSPC.
  const auto full =
      scrivel::testing::run_captured({"sh", "-c", "exec \"$0\" \"$1\" > /dev/full", tinct, big});
  EXPECT_EQ(full.status, exited_with(1));
  EXPECT_EQ(full.err, "tinct: write error: No space left on device\n");

  // The reader quits at once; with SIGPIPE ignored tinct sees EPIPE on its write.
  const auto gone = scrivel::testing::run_captured(
      {"sh", "-c", "trap '' PIPE; { \"$0\" \"$1\"; echo \"status $?\" >&2; } | true", tinct, big});
  // The megabyte of text is more than a pipe holds by default, so tinct cannot finish before the
  // reader is gone. The shell's echo reports the status on standard error because standard output
  // is the broken pipe, and nothing else may appear there: tinct exits 1 without a message.
  EXPECT_EQ(gone.err, "status 1\n");
}

TEST(Writing, EveryOutputPathFailsWithAReportOrGoesOnWithoutStandardError) {
  Scratch scratch;
  const std::string file = scratch.write("a.txt", "one\n"),
                    second = scratch.write("b.txt", "two\n");
  struct Case {
    std::string name;
    Args args;
    EnvChanges env;
  };
  const std::vector<Case> cases = {
      {"help", {"--help"}, {}},
      {"version", {"--version"}, {}},
      {"themes", {"--list-themes"}, {}},
      {"languages", {"--list-languages"}, {}},
      {"one file", {file}, {}},
      {"two files", {file, second}, {}},
      {"a missing file first", {scratch.path("missing.txt"), file}, {}},
      {"unknown theme", {"--theme=nope", file}, {}},
      {"unknown TINCT_THEME", {"--force-colorization", file, second}, {"TINCT_THEME=bogus"}},
      {"usage error", {"--bogus"}, {}},
  };
  struct Broken {
    std::string redirect;
    std::string reason;
  };
  // Closing the descriptor with >&- makes the write fail with EBADF, a different path from a full
  // device.
  const std::vector<Broken> broken_out = {{">/dev/full", "No space left on device"},
                                          {">&-", "Bad file descriptor"}};
  const std::vector<std::string> broken_err = {"2>/dev/full", "2>&-"};
  const auto run_with = [&](const Case& c, const std::string& redirect) {
    // The redirection has to be part of the script for the shell to act on it, while the program
    // and its arguments stay separate words. An empty redirection gives the undisturbed reference
    // run.
    Args argv = {"sh", "-c", "exec \"$0\" \"$@\" " + redirect, tinct_binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EnvChanges env = {"COLUMNS", "NO_COLOR", "COLORTERM", "TINCT_THEME"};
    // The case's entries are appended last, so TINCT_THEME=bogus comes after the bare TINCT_THEME
    // in the list.
    env.insert(env.end(), c.env.begin(), c.env.end());
    return scrivel::testing::run_captured(argv, env);
  };
  for (const auto& c : cases) {
    const auto reference = run_with(c, "");
    ASSERT_TRUE(reference.status.exited) << c.name;
    for (const auto& [redirect, reason] : broken_out) {
      SCOPED_TRACE(c.name + " " + redirect);
      const auto run = run_with(c, redirect);
      // Whether a case writes to standard output is read from its reference run. One that writes
      // nothing there must not notice that the descriptor is broken.
      if (reference.out.empty()) {
        EXPECT_EQ(run.status, reference.status);
        EXPECT_EQ(run.err, reference.err);
      } else {
        // Everything reported before the first write that failed, then the write error.
        EXPECT_EQ(run.status, exited_with(1));
        EXPECT_EQ(run.err, reference.err + "tinct: write error: " + reason + "\n");
      }
    }
    for (const auto& redirect : broken_err) {
      SCOPED_TRACE(c.name + " " + redirect);
      const auto run = run_with(c, redirect);
      // Messages that cannot be delivered must change neither the exit status nor the text on
      // standard output.
      EXPECT_EQ(run.status, reference.status);
      EXPECT_EQ(run.out, reference.out);
    }
  }

  // The viewer is looked up in the directory of the tinct binary under test.
  const std::string viewer =
      (std::filesystem::path(tinct_binary()).parent_path() / "tinct-scrivel").string();
  for (const auto& redirect : broken_err) {
    SCOPED_TRACE("tinct-scrivel without FILE " + redirect);
    const auto run =
        scrivel::testing::run_captured({"sh", "-c", "exec \"$0\" " + redirect, viewer});
    // A plain exit with status 1 is required, so dying from a signal while the error is reported
    // would fail here.
    EXPECT_EQ(run.status, exited_with(1));
  }
}

}  // namespace
}  // namespace tinct::testing
