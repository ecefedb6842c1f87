// SPDX-License-Identifier: MIT
// The whole viewer in a pseudo-terminal, with fake tinct and editor programs: what reaches
// them, what the terminal shows, and how the process ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fakes.hpp"
#include "pty.hpp"
#include "screen.hpp"

namespace tinct_scrivel {
namespace {

using scrivel::testing::EnvChanges;
using scrivel::testing::exited_with;
using scrivel::testing::process_state;
using scrivel::testing::PtyOptions;
using scrivel::testing::PtyProcess;
using scrivel::testing::VtermScreen;
using testing::FakePrograms;
using ::testing::HasSubstr;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// The bytes that give the terminal back: cursor shown, main screen, autowrap on.
constexpr std::string_view kLeaveScreen = "\x1b[?25h\x1b[?1049l\x1b[?7h";
// Enabling the alternate screen is the first thing the viewer writes on a terminal. The tests look
// for it at the start of the output and again after a continue.
constexpr std::string_view kEnterScreen = "\x1b[?1049h";
// Three header lines, two content lines and one closing line. On a screen of 24 rows the header
// takes rows 0 to 2, content starts at row 3 and the closing line is drawn in row 23, so most
// checks below read those rows.
const std::string kPage = "TITLE\nfile: notes.txt\n-----\nline one\nline two\n-- end --\n";

// One test may start several viewers in turn, but the fakes and their records live as long as the
// test. Run and process counts therefore add up over the cases, and a loop takes the earlier count
// before each start.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes.install("tinct");
    // The editor is installed for every test, so an empty list of editor runs means that the
    // viewer did not start it, not that it could not be found.
    fakes.install("editor");
    fakes.set_output("tinct", kPage);
    fakes.set_output("editor", "EDITOR-RAN");
  }

  // Starts the viewer with FILE (and `extra` arguments), fake programs first on PATH; `as_job`
  // runs it as a shell's job, not as the session leader.
  void start(const std::string& file, EnvChanges env = {"EDITOR"}, Args extra = {},
             bool as_job = false) {
    PtyOptions options;
    options.as_job = as_job;
    // An entry without "=", such as the default "EDITOR", takes the variable out of the
    // environment, while "EDITOR=" leaves it set but empty. The two end in different reports when
    // e is pressed.
    options.env = std::move(env);
    options.env.push_back("PATH=" + fakes.path_with_bin());
    options.env.push_back("FAKE_DIR=" + fakes.dir().string());
    Args argv = {TINCT_SCRIVEL, file};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The new process is built before the assignment destroys the old one, so a test that starts
    // several viewers waits for each to exit before it calls this again.
    viewer = std::make_unique<PtyProcess>(argv, options);
  }

  // Waits (bounded) until tinct has run `count` times and the screen has been drawn after it.
  void wait_for_tinct_runs(std::size_t count) {
    // The count is the total since the test began, not since the last call. The predicate ignores
    // the text it is given and looks at the fakes' records while the output is being read. A
    // failed ASSERT leaves only this helper; the test goes on with the failure recorded.
    ASSERT_TRUE(viewer->read_until([&](std::string_view) {
      return fakes.runs("tinct").size() >= count;
    })) << "tinct ran "
        << fakes.runs("tinct").size() << " times";
    // A run is on record from the moment tinct starts, before its output has been collected and
    // painted, so the count alone does not mean that the page is on the screen.
    viewer->settle();
  }

  // What the output so far paints on a terminal of the pty's size.
  std::unique_ptr<VtermScreen> screen() const {
    // Each call replays the whole output from its first byte into a new screen, so a page kept in
    // a variable does not change with later output. The size is fixed at 24 by 80 and does not
    // follow viewer->resize.
    auto painted = std::make_unique<VtermScreen>(24, 80);
    painted->feed(viewer->output());
    return painted;
  }

  // The terminal is back in its normal state: main screen, cursor shown, line discipline on.
  void expect_terminal_given_back() const {
    const auto painted = screen();
    EXPECT_FALSE(painted->alternate_screen());
    EXPECT_TRUE(painted->cursor_visible());
    // The modes belong to the pty and not to the viewer, so they can still be read after
    // wait_exit. The escape sequences checked above and these modes are separate things, and both
    // have to be restored.
    const termios mode = viewer->attributes();
    EXPECT_NE(mode.c_lflag & ICANON, 0u);
    EXPECT_NE(mode.c_lflag & ECHO, 0u);
  }

  // The viewer's own process id when it runs as a job.
  pid_t job() const { return viewer->wait_for_job(); }

  // Waits until `name` has started `count` times; its last process id.
  pid_t wait_for_start(const std::string& name, std::size_t count = 1) {
    // The result is not looked at here: the process ids are read again below, and too few of them
    // give -1. Callers must check for a positive id before using it, since kill takes -1 to mean
    // every process it may signal.
    viewer->read_until([&](std::string_view) { return fakes.pids(name).size() >= count; });
    const auto pids = fakes.pids(name);
    return pids.size() >= count ? pids.back() : -1;
  }

  // Declared before the viewer and so destroyed after it: the programs and their directory are
  // there for as long as the viewer may use them.
  FakePrograms fakes;
  std::unique_ptr<PtyProcess> viewer;
};

// Whether a process of that id is gone (ended and reaped by its parent).
bool gone(pid_t pid) {
  // Signal 0 is not delivered; kill only checks that the process exists. One that has ended but
  // has not been reaped still exists, so only ESRCH counts, and a refusal such as EPERM means that
  // the process is there.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Compares the four flag words and the two control characters that cfmakeraw sets for reading,
// VMIN and VTIME. Line speeds and the other control characters are left out.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(Program, MissingFileIsOneLineOnStandardErrorAndStatusOne) {
  const auto captured = scrivel::testing::run_captured({TINCT_SCRIVEL});
  EXPECT_EQ(captured.status, exited_with(1));
  EXPECT_EQ(captured.out, "");
  EXPECT_EQ(captured.err, "Error: FILE argument missing\n");

  // On a terminal: not one control sequence before or after the line.
  PtyProcess viewer({TINCT_SCRIVEL});
  EXPECT_EQ(viewer.wait_exit(), exited_with(1));
  // The terminal turns the newline into "\r\n". Comparing the whole output, not a part of it, is
  // what shows that the alternate screen was not entered first.
  EXPECT_EQ(viewer.output(), "Error: FILE argument missing\r\n");
}

TEST(Program, HelpOrVersionAloneIsPrintedAndNothingRuns) {
  const struct {
    const char* argument;
    std::string out;
  } cases[] = {
      {"--help", "Usage: tinct-scrivel FILE\n"},
      {"--version", "tinct-scrivel " SCRIVEL_VERSION "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // Fakes of its own for each case, so the empty run list at the end speaks for this argument
    // alone.
    FakePrograms fakes;
    fakes.install("tinct");
    const auto captured = scrivel::testing::run_captured(
        {TINCT_SCRIVEL, c.argument},
        {"PATH=" + fakes.path_with_bin(), "FAKE_DIR=" + fakes.dir().string()});
    EXPECT_EQ(captured.status, exited_with(0));
    // Only the beginning is compared, so the help may go on after its usage line.
    EXPECT_TRUE(captured.out.starts_with(c.out)) << captured.out;
    EXPECT_EQ(captured.err, "");
    EXPECT_TRUE(fakes.runs("tinct").empty());
  }
  // Standard output that takes nothing, or is not there: the status and the message say so.
  const std::pair<const char*, const char*> unwritable[] = {
      {">/dev/full", "Error: standard output: No space left on device\n"},
      {">&-", "Error: standard output: Bad file descriptor\n"},
  };
  // Writes to /dev/full fail with ENOSPC, and ">&-" starts the program with descriptor 1 closed,
  // so that writing gives EBADF. Each must become status 1 and one line on standard error.
  for (const auto& [redirection, message] : unwritable) {
    SCOPED_TRACE(redirection);
    for (const char* argument : {"--version", "--help"}) {
      // The argument after the script becomes $0, so the viewer's path needs no quoting inside the
      // script. Through exec the viewer takes the shell's place, and the status caught is its own.
      const auto run = scrivel::testing::run_captured(
          {"sh", "-c", fmt::format("exec \"$0\" {} {}", argument, redirection), TINCT_SCRIVEL});
      EXPECT_EQ(run.status, exited_with(1));
      EXPECT_EQ(run.err, message);
    }
  }
}

TEST_F(ProgramTest, AFileNamedLikeAnOptionIsViewed) {
  const struct {
    const char* name;
    std::string file;
    Args extra;
  } cases[] = {
      {"with ./ in front", "./--help", {}},
      {"with a further argument", "--help", {"more"}},
      {"--version with a further argument", "--version", {"more"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t earlier_runs = fakes.runs("tinct").size();
    start(c.file, {"EDITOR"}, c.extra);
    wait_for_tinct_runs(earlier_runs + 1);
    EXPECT_EQ(screen()->row(3), "line one");
    viewer->send("q");
    EXPECT_EQ(viewer->wait_exit(), exited_with(0));
    // A name that starts with a dash gets "./" in front, so "--help" arrives as "./--help", while
    // "./--help" stays as it is and is not prefixed twice. The file is tinct's last argument,
    // which also shows that "more" was not passed on.
    const std::string passed = c.file.starts_with("./") ? c.file : "./" + c.file;
    EXPECT_EQ(fakes.runs("tinct").back().back(), passed);
  }
}

TEST_F(ProgramTest, ShowsTheHighlighterOutputAndQuitsWithoutTheEditor) {
  start("notes.txt", {"EDITOR"}, {"ignored.txt", "--also-ignored"});
  wait_for_tinct_runs(1);
  const auto page = screen();
  EXPECT_TRUE(page->alternate_screen());
  EXPECT_EQ(page->row(0), "TITLE");
  EXPECT_EQ(page->row(2), "-----");
  EXPECT_EQ(page->row(3), "line one");
  EXPECT_EQ(page->row(4), "line two");
  EXPECT_EQ(page->row(23), "-- end --");

  viewer->send("q");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
  expect_terminal_given_back();
  const auto runs = fakes.runs("tinct");
  ASSERT_EQ(runs.size(), 1u);
  // The full command line, in order. Later tests pick arguments by their place in it: 1 is the
  // style, 4 the wrapping, 5 the width and 6 the file. A change of order here has to be followed
  // there.
  EXPECT_EQ(runs[0], (Args{"tinct", "--style=full", "--force-colorization", "--paging=never",
                           "--wrap=character", "--terminal-width=80", "notes.txt"}));
  EXPECT_TRUE(fakes.runs("editor").empty());
}

TEST_F(ProgramTest, EveryHandedOnKeyAndResizeRerunsTheHighlighter) {
  start("notes.txt");
  wait_for_tinct_runs(1);
  // Each key waits for its own run before the next is sent, so run i can be matched with row i of
  // the table below.
  viewer->send("w");
  wait_for_tinct_runs(2);
  viewer->send("n");
  wait_for_tinct_runs(3);
  viewer->send("x");
  wait_for_tinct_runs(4);
  viewer->resize(30, 100);
  wait_for_tinct_runs(5);
  viewer->send("w");
  wait_for_tinct_runs(6);
  viewer->send("q");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));

  const auto runs = fakes.runs("tinct");
  ASSERT_EQ(runs.size(), 6u);
  // From the first run on: w turns wrapping off, n takes the shorter style, x changes nothing but
  // still causes a run, the resize changes the width from 80 to 100, and the second w turns
  // wrapping on again. Each setting stays until its own key changes it.
  const std::vector<Args> expected = {
      {"--style=full", "--wrap=character", "--terminal-width=80"},
      {"--style=full", "--wrap=never", "--terminal-width=80"},
      {"--style=header,grid,snip", "--wrap=never", "--terminal-width=80"},
      {"--style=header,grid,snip", "--wrap=never", "--terminal-width=80"},
      {"--style=header,grid,snip", "--wrap=never", "--terminal-width=100"},
      {"--style=header,grid,snip", "--wrap=character", "--terminal-width=100"},
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(runs[i].size(), 7u);
    EXPECT_EQ((Args{runs[i][1], runs[i][4], runs[i][5]}), expected[i]);
  }
}

TEST_F(ProgramTest, ThePagersReadingKeysDoNotRerunTheHighlighter) {
  // Sixty content lines against 20 content rows (24 less three for the header and one for the
  // closing line), so the paging keys have somewhere to go.
  std::string page = "TITLE\nfile: notes.txt\n-----\n";
  for (int i = 0; i < 60; ++i) page += fmt::format("line {}\n", i);
  page += "-- end --\n";
  fakes.set_output("tinct", page);
  start("notes.txt");
  wait_for_tinct_runs(1);
  // Page keys, sideways keys, a search and its prompt's keys, the redraw key, the position and
  // the help page (each closed by the x after it, which goes nowhere else).
  for (const std::string_view keys :
       {" ",   "b",        "f",    "\x04", "\x15", "d",     "u",      "G",      "g",
        ">",   "<",        "\x06", "\x02", "\x16", "\x1bv", "\x1b[C", "\x1b[D", "/line 4\r",
        "?\r", "/nwe\x1b", "\x0c", "=",    "\x07", "h",     "x",      "\x1bOP", "x"}) {
    SCOPED_TRACE(keys);
    viewer->send(keys);
    // Longer than the escape wait, so a lone ESC is Esc before the next key comes.
    viewer->settle(80ms, 1s);
  }
  // Checked once after all the keys: the only run is the one from the start, so a single key that
  // led to another would show here.
  EXPECT_EQ(fakes.runs("tinct").size(), 1u);
  // "line 4", then backward round the end to the last match, "line 49".
  EXPECT_EQ(screen()->row(3), "line 49");
  viewer->send("h");
  viewer->settle(80ms, 1s);
  EXPECT_EQ(screen()->row(23), "-- end --");
  EXPECT_EQ(screen()->row(3), "Keys (any other key goes back):");
  // The whole list fits the page in two columns, the viewer's own keys last; any key goes back.
  EXPECT_TRUE(screen()->row(20).ends_with("   e         edit the file ($EDITOR)"))
      << screen()->text();
  viewer->send("G");
  viewer->settle(80ms, 1s);
  EXPECT_EQ(screen()->row(3), "line 49");
  // The viewer's own keys still do.
  viewer->send("n");
  wait_for_tinct_runs(2);
  viewer->send("q");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
}

// A tinct that fails and prints nothing leaves the page empty but for the first line of what it
// said on standard error, in the bottom row, so the reader knows why. Whatever it prints, and
// whatever a tinct that succeeds says there, is shown as always.
TEST_F(ProgramTest, ATinctThatFailsWithoutOutputHasTheStartOfItsErrorsInTheBottomRow) {
  const struct {
    const char* name;
    std::string out, err;
    int status;
    std::string bottom;  // the bottom row; every other row is empty unless `out` fills them
  } cases[] = {
      {"a missing file", "", "tinct: missing.txt: No such file or directory\nmore after it\n", 1,
       "tinct: missing.txt: No such file or directory"},
      {"control characters in caret notation", "", "tinct: \x1b[31mred\tand\x7f\xc2\x9b!\r\n", 2,
       "tinct: ^[[31mred^Iand^?^[[!"},
      {"bytes that are no UTF-8", "", "tinct: \xff\xfe.\n", 1, "tinct: \ufffd\ufffd."},
      {"a first line longer than any row", "", std::string(10000, 'x'), 1, std::string(80, 'x')},
      {"nothing on standard error", "", "", 3, "tinct exited with status 3"},
      {"a failure after some output shows the output", kPage, "warning\n", 1, "-- end --"},
      {"no output and no failure: the page stays empty", "", "note\n", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.set_output("tinct", c.out);
    fakes.set_error("tinct", c.err);
    fakes.set_status("tinct", c.status);
    const std::size_t earlier_runs = fakes.runs("tinct").size();
    start("missing.txt");
    wait_for_tinct_runs(earlier_runs + 1);
    const auto page = screen();
    EXPECT_TRUE(page->alternate_screen());
    EXPECT_EQ(page->row(23), c.bottom) << page->text();
    if (c.out.empty()) {
      for (int row = 0; row < 23; ++row) EXPECT_EQ(page->row(row), "") << "row " << row;
    }
    viewer->send("q");
    // The viewer's own status does not follow tinct's: it is 0 after q even where tinct ended with
    // 1, 2 or 3.
    EXPECT_EQ(viewer->wait_exit(), exited_with(0));
  }
}

TEST_F(ProgramTest, ResizeWhileTinctOrTheEditorRunsIsWaitedOut) {
  // The pauses, in milliseconds, keep each program running long enough for a resize to arrive in
  // the middle of its run.
  fakes.set_pause("tinct", 300);
  fakes.set_pause("editor", 300);
  start("notes.txt", {"EDITOR=editor"});
  // The first run has started and pauses: the resize lands while the viewer collects output.
  ASSERT_TRUE(viewer->read_until([&](std::string_view) { return !fakes.runs("tinct").empty(); }));
  viewer->resize(24, 90);
  // The first run was started for 80 columns. The resize that came during it must lead to a second
  // run, with the new width of 90.
  wait_for_tinct_runs(2);
  EXPECT_EQ(screen()->row(3), "line one");
  EXPECT_EQ(fakes.runs("tinct").back()[5], "--terminal-width=90");

  viewer->send("e");
  ASSERT_TRUE(viewer->read_until([&](std::string_view) { return !fakes.runs("editor").empty(); }));
  // By now the terminal is the editor's. A repaint for this resize would put bytes between the
  // leave sequence and the editor's output, or after it, and the comparison at the end would fail.
  viewer->resize(24, 70);
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
  // Nothing but the editor wrote to the terminal after the pager left it.
  const std::string& out = viewer->output();
  EXPECT_TRUE(out.ends_with(std::string(kLeaveScreen) + "EDITOR-RAN")) << out;
}

struct EditorCase {
  const char* name;
  std::string editor;  // the EDITOR value; "@" stands for the scratch directory
  // The status the fake editor ends with. The viewer is expected to exit with 0 whatever it is.
  int editor_status;
};

TEST_F(ProgramTest, KeyEOpensTheEditorAfterTheTerminalIsGivenBack) {
  const EditorCase cases[] = {
      {"name found through PATH", "editor", 0},
      {"absolute path, not on PATH", "@/elsewhere/my-editor", 0},
      {"editor that fails", "editor", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string editor = c.editor;
    if (editor.starts_with('@')) {
      // Only the "@" is replaced, so "@/elsewhere/my-editor" becomes the scratch directory
      // followed by "/elsewhere/my-editor".
      editor.replace(0, 1, fakes.dir().string());
      fakes.install_at(editor);
      fakes.set_output("my-editor", "EDITOR-RAN");
    }
    fakes.set_status("editor", c.editor_status);
    // The fakes keep their records under the program's file name, while the first argument they
    // record is the whole EDITOR value, so the checks below need both.
    const std::string name = testing::fs::path(editor).filename().string();
    const std::size_t earlier_runs = fakes.runs("tinct").size();

    start("notes.txt", {"EDITOR=" + editor});
    wait_for_tinct_runs(earlier_runs + 1);
    viewer->send("e");
    EXPECT_EQ(viewer->wait_exit(), exited_with(0));

    EXPECT_EQ(fakes.runs("tinct").size(), earlier_runs + 2);  // once more after e
    EXPECT_EQ(fakes.runs(name).back(), (Args{editor, "notes.txt"}));
    const auto fds = fakes.descriptors(name);
    ASSERT_GE(fds.size(), 3u);
    // Standard input, output and error must each be the terminal, as a full-screen editor needs.
    // The list is indexed by descriptor number, which is why at least three entries are required
    // first.
    for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(fds[fd].second, "tty") << "descriptor " << fd;
    EXPECT_EQ(fakes.terminal_mode(name), "cooked");

    // The editor ran after the pager left its screen, and the page was not shown again.
    const std::string& out = viewer->output();
    const auto ran = out.find("EDITOR-RAN");
    ASSERT_NE(ran, std::string::npos);
    // rfind gives npos when the sequence does not occur before the editor's text, and npos is the
    // largest value of its type, so this one comparison also fails when the sequence is absent.
    EXPECT_LT(out.rfind(kLeaveScreen, ran), ran);
    EXPECT_EQ(out.substr(ran), "EDITOR-RAN");
    expect_terminal_given_back();
  }
}

TEST_F(ProgramTest, FileBytesReachTinctAndEditorUnchangedButALeadingDashGetsDotSlash) {
  // Names are bytes, not text: e9 and ff here are not valid UTF-8 and must arrive as they are. An
  // empty name is still passed as an empty argument and not dropped.
  const std::pair<std::string, std::string> cases[] = {
      {"notes.txt", "notes.txt"},
      {"-x", "./-x"},
      {"caf\xe9 \xff.txt", "caf\xe9 \xff.txt"},
      {"", ""},
  };
  for (const auto& [file, passed] : cases) {
    SCOPED_TRACE(file);
    const std::size_t earlier_runs = fakes.runs("tinct").size();
    start(file, {"EDITOR=editor"});
    wait_for_tinct_runs(earlier_runs + 1);
    viewer->send("e");
    EXPECT_EQ(viewer->wait_exit(), exited_with(0));
    EXPECT_EQ(fakes.runs("tinct").back().back(), passed);
    EXPECT_EQ(fakes.runs("editor").back(), (Args{"editor", passed}));
  }
}

struct FatalCase {
  const char* name;
  EnvChanges env;
  std::string report;
};

TEST_F(ProgramTest, EditorThatCannotStartIsAFatalStopAfterTheTerminalIsBack) {
  // EDITOR is taken as one program name and is not split at blanks, so "editor -x" is looked up
  // whole and not found, although "editor" is on PATH. An empty value counts as set and fails in
  // the same way, with code 2, not with the "not set" report.
  const FatalCase cases[] = {
      {"EDITOR unset", {"EDITOR"}, "EDITOR not set\r\n"},
      {"EDITOR empty", {"EDITOR="}, "Failed to run editor: Os { code: 2, kind: NotFound"},
      {"EDITOR with a blank and an option",
       {"EDITOR=editor -x"},
       "Failed to run editor: Os { code: 2, kind: NotFound"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t earlier_runs = fakes.runs("tinct").size();
    start("notes.txt", c.env);
    wait_for_tinct_runs(earlier_runs + 1);
    viewer->send("e");
    EXPECT_EQ(viewer->wait_exit(), exited_with(101));
    const std::string& out = viewer->output();
    const auto report = out.find(c.report);
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_LT(out.rfind(kLeaveScreen, report), report);
    EXPECT_TRUE(fakes.runs("editor").empty());
    expect_terminal_given_back();
  }
}

TEST_F(ProgramTest, HighlighterFailureIsAFatalStopReportedOnTheGivenBackTerminal) {
  const std::pair<const char*, std::string> cases[] = {
      {"no tinct on PATH", "Failed to run 'tinct': Os { code: 2, kind: NotFound"},
      {"undecodable output",
       "Could not decode 'tinct' output: Custom { kind: InvalidData, error: \"invalid UTF-8 at "
       "byte offset 9\" }"},
  };
  for (const auto& [name, report] : cases) {
    SCOPED_TRACE(name);
    // Its bin directory stays empty. With that as the only PATH entry tinct cannot be found, and
    // since start() always puts the fakes first on PATH, this case builds its own options.
    FakePrograms elsewhere;
    if (std::string_view(name) == "no tinct on PATH") {
      PtyOptions options;
      options.env = {"PATH=" + elsewhere.bin().string(), "FAKE_DIR=" + fakes.dir().string()};
      viewer = std::make_unique<PtyProcess>(Args{TINCT_SCRIVEL, "notes.txt"}, options);
    } else {
      // Three lines of three bytes each fill offsets 0 to 8, so the byte ff is at offset 9, the
      // number the report must give.
      fakes.set_output("tinct", "h1\nh2\nh3\n\xff\n");
      start("notes.txt");
    }
    EXPECT_EQ(viewer->wait_exit(), exited_with(101));
    const std::string& out = viewer->output();
    ASSERT_TRUE(out.starts_with(kEnterScreen)) << out;
    const auto at = out.find(report);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_LT(out.rfind(kLeaveScreen, at), at);
    expect_terminal_given_back();
    // Seen on the main screen, not just somewhere in the output. Only the first 30 characters are
    // looked for, because the decoding report is longer than a row of 80 columns and goes over
    // more than one.
    EXPECT_THAT(screen()->text(), HasSubstr(report.substr(0, 30)));
  }
}

TEST(Program, WithoutATerminalThePagerFailsAndTheStatusIsOne) {
  FakePrograms fakes;
  fakes.install("tinct");
  fakes.install("editor");
  const auto captured = scrivel::testing::run_captured(
      {TINCT_SCRIVEL, "notes.txt"},
      {"PATH=" + fakes.path_with_bin(), "FAKE_DIR=" + fakes.dir().string(), "EDITOR=editor"});
  EXPECT_EQ(captured.status, exited_with(1));
  EXPECT_EQ(captured.out, "");
  EXPECT_TRUE(captured.err.starts_with("[src/lib:200] &e = ")) << captured.err;
  EXPECT_NE(captured.err.find("standard output is not a terminal"), std::string::npos)
      << captured.err;
  // The pager gives up before the first page is asked for, so neither program is started.
  EXPECT_TRUE(fakes.runs("tinct").empty());
  EXPECT_TRUE(fakes.runs("editor").empty());
}

TEST_F(ProgramTest, LongLinesAfterWAreCutAndTheFrameStays) {
  const std::string wide(100, 'x');
  fakes.set_output("tinct", "TITLE " + wide + "\nfile\n-----\n" + "one " + wide + "\ntwo " + wide +
                                "\n-- end -- " + wide + "\n");
  start("notes.txt");
  wait_for_tinct_runs(1);
  viewer->send("w");
  wait_for_tinct_runs(2);
  EXPECT_EQ(fakes.runs("tinct").back()[4], "--wrap=never");
  const auto page = screen();
  // Each expected row is exactly 80 wide: "TITLE " and 74, "one " and 76, "-- end -- " and 70. The
  // empty row 5 shows that nothing of the cut lines ran over into a row of its own.
  EXPECT_EQ(page->row(0), "TITLE " + std::string(74, 'x'));
  EXPECT_EQ(page->row(2), "-----");
  EXPECT_EQ(page->row(3), "one " + std::string(76, 'x'));
  EXPECT_EQ(page->row(4), "two " + std::string(76, 'x'));
  EXPECT_EQ(page->row(5), "");
  EXPECT_EQ(page->row(23), "-- end -- " + std::string(70, 'x'));
  viewer->send("q");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
}

TEST_F(ProgramTest, WrappingOnAgainAfterASidewaysScrollShowsLinesFromTheirStart) {
  const std::string wide(100, 'x');
  fakes.set_output("tinct", "TITLE\nfile\n-----\none " + wide + "\n-- end --\n");
  start("notes.txt");
  wait_for_tinct_runs(1);
  viewer->send("w");
  wait_for_tinct_runs(2);
  viewer->send("\x1b[C");
  viewer->settle();
  // The line has 4 + 100 = 104 characters, so a row of 80 x's means that the view moved right by
  // at least 4 columns and at most 24.
  EXPECT_EQ(screen()->row(3), std::string(80, 'x'));
  viewer->send("w");
  wait_for_tinct_runs(3);
  EXPECT_EQ(fakes.runs("tinct").back()[4], "--wrap=character");
  EXPECT_EQ(screen()->row(3), "one " + std::string(76, 'x'));
  viewer->send("q");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
}

// A FIFO that no one writes to: a reader's open blocks on it. At the end it lets any reader
// still waiting go, so that a test that fails leaves no program behind.
struct Fifo {
  explicit Fifo(testing::fs::path where) : path(std::move(where)) {
    // A constructor cannot use ASSERT, so the result is kept for the test to check before it
    // relies on a blocking open.
    ok = ::mkfifo(path.c_str(), 0600) == 0;
  }
  ~Fifo() {
    // A non-blocking open for writing fails at once when no reader is there, so this cannot hang.
    // When a reader waits, its open returns, and the close then gives it end of file. The object
    // is local to the test body, so this happens before the fixture's viewer is destroyed.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
  }
  testing::fs::path path;
  bool ok = false;
};

TEST_F(ProgramTest, TinctAndTheEditorStartWithTheirSignalsUntouched) {
  start("notes.txt", {"EDITOR=editor"});
  wait_for_tinct_runs(1);
  viewer->send("e");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
  // Signals count from 1 and bits from 0: SIGINT, number 2, is bit 1, with the value 2.
  const auto bit = [](int signal) { return std::uint64_t{1} << (signal - 1); };
  for (const char* name : {"tinct", "editor"}) {
    SCOPED_TRACE(name);
    // Handlers are reset by exec, but ignored signals and the blocked mask are inherited. Whatever
    // the viewer changes of these for itself has to be undone before the new program starts.
    const auto [blocked, ignored] = fakes.start_signals(name);
    EXPECT_EQ(blocked, 0u);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCHLD, SIGPIPE}) {
      EXPECT_EQ(ignored & bit(signal), 0u) << ::strsignal(signal);
    }
  }
}

struct BlockedCase {
  const char* name;
  std::vector<int> tinct_ignores;  // a tinct that ignores SIGTERM needs SIGKILL
};

const BlockedCase kBlockedCases[] = {
    {"tinct ends on SIGTERM", {}},
    {"tinct ignores SIGTERM, SIGINT and SIGHUP", {SIGTERM, SIGINT, SIGHUP}},
};

TEST_F(ProgramTest, AnEndingSignalWhileTinctBlocksOnAFifoEndsTinctFirst) {
  const Fifo fifo(fakes.dir() / "held.fifo");
  ASSERT_TRUE(fifo.ok);
  fakes.set_blocking_open("tinct", fifo.path);
  for (const auto& c : kBlockedCases) {
    fakes.set_ignored("tinct", c.tinct_ignores);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(::strsignal(signal));
      const std::size_t earlier = fakes.pids("tinct").size();
      start("notes.txt", {"EDITOR"}, {}, true);
      const pid_t viewer_pid = job();
      ASSERT_GT(viewer_pid, 0);
      // As a job the viewer is a child of the process the pty started. The signal must go to the
      // viewer itself, so the two ids have to differ.
      ASSERT_NE(viewer_pid, viewer->pid());
      ASSERT_GT(viewer_pid, 0);
      ASSERT_NE(viewer_pid, viewer->pid());
      const pid_t tinct = wait_for_start("tinct", earlier + 1);
      ASSERT_GT(tinct, 0);
      viewer->settle(50ms, 200ms);
      ::kill(viewer_pid, signal);
      // The viewer must end by the signal itself, not with an ordinary exit status, so that
      // whoever started it can see why it ended.
      EXPECT_EQ(viewer->wait_exit(), scrivel::testing::killed_by(signal));
      // Checked without any wait after the viewer's end, so tinct must have been ended and reaped
      // before that, also where it ignores SIGTERM.
      EXPECT_TRUE(gone(tinct));
      expect_terminal_given_back();
      EXPECT_TRUE(same_modes(viewer->attributes(), scrivel::testing::fresh_pty_attributes()));
    }
  }
}

TEST_F(ProgramTest, AnEndingSignalTheViewerIgnoresLeavesTinctRunning) {
  const Fifo fifo(fakes.dir() / "held.fifo");
  ASSERT_TRUE(fifo.ok);
  fakes.set_blocking_open("tinct", fifo.path);
  PtyOptions options;
  options.env = {"EDITOR", "PATH=" + fakes.path_with_bin(), "FAKE_DIR=" + fakes.dir().string()};
  // As a shell's nohup or trap leaves it: SIGTERM and SIGHUP ignored from the start.
  viewer = std::make_unique<PtyProcess>(
      Args{"sh", "-c", "trap '' TERM HUP; exec \"$0\" notes.txt", TINCT_SCRIVEL}, options);
  // The shell replaces itself through exec, and ignored signals survive that. So viewer->pid() is
  // the viewer here, and no job lookup is needed.
  const pid_t tinct = wait_for_start("tinct");
  ASSERT_GT(tinct, 0);
  viewer->settle(50ms, 200ms);
  for (const int signal : {SIGTERM, SIGHUP}) ::kill(viewer->pid(), signal);
  viewer->settle(200ms, 1s);
  EXPECT_FALSE(gone(tinct));
  EXPECT_FALSE(gone(viewer->pid()));

  // The order counts: first later runs are told not to block, then the run that is waiting is let
  // go by opening the FIFO for writing.
  fakes.set_blocking_open("tinct", "");
  if (const int fd = ::open(fifo.path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
  ASSERT_TRUE(viewer->wait_for("line one")) << viewer->output();
  viewer->settle();
  viewer->send("q");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
  expect_terminal_given_back();
}

TEST_F(ProgramTest, ControlCWhileTinctBlocksEndsTinctAndTheViewer) {
  const Fifo fifo(fakes.dir() / "held.fifo");
  ASSERT_TRUE(fifo.ok);
  fakes.set_blocking_open("tinct", fifo.path);
  for (const auto& c : kBlockedCases) {
    SCOPED_TRACE(c.name);
    fakes.set_ignored("tinct", c.tinct_ignores);
    const std::size_t earlier = fakes.pids("tinct").size();
    start("notes.txt", {"EDITOR"}, {}, true);
    const pid_t tinct = wait_for_start("tinct", earlier + 1);
    ASSERT_GT(tinct, 0);
    viewer->settle(50ms, 200ms);
    // While tinct runs the terminal turns this byte into SIGINT, so the viewer ends by a signal.
    // On a page that is already shown the same byte is read as a key and leads to exit status 0.
    viewer->send("\x03");
    EXPECT_EQ(viewer->wait_exit(), scrivel::testing::killed_by(SIGINT));
    EXPECT_TRUE(gone(tinct));
    expect_terminal_given_back();
    EXPECT_TRUE(same_modes(viewer->attributes(), scrivel::testing::fresh_pty_attributes()));
  }
}

TEST_F(ProgramTest, AStopWhileTinctBlocksGivesTheTerminalBackAtOnce) {
  const Fifo fifo(fakes.dir() / "held.fifo");
  ASSERT_TRUE(fifo.ok);
  fakes.set_blocking_open("tinct", fifo.path);
  start("notes.txt", {"EDITOR"}, {}, true);
  const pid_t viewer_pid = job();
  ASSERT_GT(viewer_pid, 0);
  ASSERT_NE(viewer_pid, viewer->pid());
  ASSERT_GT(wait_for_start("tinct"), 0);
  viewer->settle(50ms, 200ms);
  // At most 300 rounds of about 10 ms, some three seconds. Settling between the looks keeps
  // reading the pty, so output cannot pile up while the state is awaited.
  const auto wait_state = [&](char wanted) {
    for (int i = 0; i < 300; ++i) {
      if (process_state(viewer_pid) == wanted) return true;
      viewer->settle(10ms, 10ms);
    }
    return false;
  };

  std::size_t seen = viewer->output().size();
  ::kill(viewer_pid, SIGTSTP);
  ASSERT_TRUE(wait_state('T'));
  viewer->settle(50ms, 500ms);
  // Exactly the leave sequence and nothing else, written before the process stopped and without
  // waiting for tinct.
  EXPECT_EQ(viewer->output().substr(seen), kLeaveScreen);
  EXPECT_TRUE(same_modes(viewer->attributes(), scrivel::testing::fresh_pty_attributes()));

  // Continued while tinct still blocks: the pager's screen and raw mode are back, with the
  // interrupt key let through for the rest of the run.
  seen = viewer->output().size();
  ::kill(viewer_pid, SIGCONT);
  // Searched from `seen` on, because the enter sequence from the start of the program is still in
  // the output and would match at once.
  ASSERT_TRUE(viewer->wait_for(kEnterScreen, 5s, seen)) << viewer->output();
  viewer->settle(50ms, 500ms);
  termios mode = viewer->attributes();
  EXPECT_NE(mode.c_lflag & ISIG, 0u);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);

  // tinct goes on: its page is shown, and laid out anew once for the continue.
  fakes.set_blocking_open("tinct", "");
  if (const int fd = ::open(fifo.path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
  wait_for_tinct_runs(2);
  EXPECT_EQ(screen()->row(3), "line one");
  viewer->send("q");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
  expect_terminal_given_back();
}

TEST_F(ProgramTest, ATinctThatLeavesAChildHoldingItsOutputIsNotWaitedFor) {
  // The child holds tinct's output open for 30 seconds. A viewer that waited for end of file, and
  // not for tinct itself, would show nothing within the three seconds allowed below.
  fakes.set_lingering_child("tinct", 30000);
  start("notes.txt");
  const bool shown = viewer->wait_for("line one", 3s);
  // Done before the assertion, so the child is ended even when the page did not appear.
  if (const pid_t child = fakes.lingering_child("tinct"); child > 0) ::kill(child, SIGKILL);
  ASSERT_TRUE(shown) << viewer->output();
  viewer->settle();
  EXPECT_EQ(screen()->row(23), "-- end --");
  viewer->send("q");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
}

TEST_F(ProgramTest, OnceTinctHasRunTheRawModeIsExactlyAsBefore) {
  start("notes.txt");
  wait_for_tinct_runs(1);
  const termios first = viewer->attributes();
  viewer->send("x");
  wait_for_tinct_runs(2);
  EXPECT_TRUE(same_modes(viewer->attributes(), first));
  // The expected raw mode is worked out from an untouched pty, so the check does not merely
  // compare the viewer with itself.
  termios raw = scrivel::testing::fresh_pty_attributes();
  ::cfmakeraw(&raw);
  EXPECT_TRUE(same_modes(first, raw));
  // Control+C with raw mode back is the pager's quit key again.
  viewer->send("\x03");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
}

TEST_F(ProgramTest, ControlCInAnEditorThatIgnoresItLeavesTheViewerWaiting) {
  fakes.set_ignored("editor", {SIGINT});
  fakes.set_pause("editor", 400);
  start("notes.txt", {"EDITOR=editor"}, {}, true);
  wait_for_tinct_runs(1);
  viewer->send("e");
  ASSERT_GT(wait_for_start("editor"), 0);
  // Sent as a job in the terminal's foreground, where the byte becomes SIGINT for the viewer as
  // well as for the editor. The viewer must outlast it and take its result from the editor's own
  // end.
  viewer->send("\x03");
  EXPECT_EQ(viewer->wait_exit(), exited_with(0));
  EXPECT_TRUE(viewer->output().ends_with("EDITOR-RAN")) << viewer->output();
}

TEST_F(ProgramTest, SigtermWhileTheEditorRunsIsPassedOnAndEndsTheViewerAfterIt) {
  const struct {
    const char* name;
    std::vector<int> editor_ignores;
    bool editor_ran_to_its_end;
  } cases[] = {
      {"editor ends on it", {}, false},
      {"editor ignores it and ends in its own time", {SIGTERM}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.set_ignored("editor", c.editor_ignores);
    // The two pauses tell the cases apart. An editor that should end on the signal would otherwise
    // sleep for 30 seconds, while one that ignores it finishes by itself after 300 ms.
    fakes.set_pause("editor", c.editor_ran_to_its_end ? 300 : 30000);
    const std::size_t earlier = fakes.pids("editor").size();
    const std::size_t earlier_tinct_runs = fakes.runs("tinct").size();
    start("notes.txt", {"EDITOR=editor"}, {}, true);
    const pid_t viewer_pid = job();
    ASSERT_GT(viewer_pid, 0);
    ASSERT_NE(viewer_pid, viewer->pid());
    wait_for_tinct_runs(earlier_tinct_runs + 1);
    viewer->send("e");
    const pid_t editor = wait_for_start("editor", earlier + 1);
    ASSERT_GT(editor, 0);
    ::kill(viewer_pid, SIGTERM);
    // The viewer ends by SIGTERM in both cases, even where the editor ignored it and came to its
    // normal end. The signal is put off until the editor is done, not forgotten.
    EXPECT_EQ(viewer->wait_exit(), scrivel::testing::killed_by(SIGTERM));
    EXPECT_TRUE(gone(editor));
    EXPECT_EQ(viewer->output().ends_with("EDITOR-RAN"), c.editor_ran_to_its_end);
  }
}

}  // namespace
}  // namespace tinct_scrivel
