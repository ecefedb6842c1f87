// SPDX-License-Identifier: MIT
// Content that arrives while the pager runs, as the reader sees it: the first screen before the
// input ends, the progress row, keys served while a producer pours, the search on what has come,
// Control+C that stops the input, and lines from three threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "stream_session.hpp"

namespace {

using namespace std::chrono_literals;
using scrivel::testing::exited_with;
using scrivel::testing::Fifo;
using scrivel::testing::numbered;
using scrivel::testing::StreamSession;
using scrivel::testing::VtermScreen;

constexpr std::string_view kAlternateScreen = "\x1b[?1049h";

TEST(Streams, TheFirstScreenComesBeforeTheInputEnds) {
  Fifo fifo;
  StreamSession session({"--read=" + fifo.path()});
  // A full page at once: the first screen comes with it, while the input is still open.
  ASSERT_TRUE(fifo.write(numbered("line ", 1, 40)));
  ASSERT_TRUE(session.wait_bottom_row("Reading: 39 lines")) << session.screen().text();
  EXPECT_EQ(session.row(0), "line 1");
  EXPECT_EQ(session.row(10), "line 11");
  EXPECT_TRUE(session.output().starts_with(kAlternateScreen));

  // The end takes the progress row away, and the row under it shows again.
  fifo.close();
  ASSERT_TRUE(session.wait_bottom_row("line 12")) << session.screen().text();
  session.quit();
  EXPECT_NE(session.log().find("returned lines=39 following=false coming=false"), std::string::npos)
      << session.log();
}

// A key's screen shows the progress as it is then, not as the progress row last showed it, so
// that the row has nothing to draw of its own right after the key's screen.
TEST(Streams, AKeysScreenShowsTheProgressAsItIs) {
  Fifo fifo;
  StreamSession session({"--read=" + fifo.path()});
  ASSERT_TRUE(fifo.write(numbered("line ", 1, 40)));
  ASSERT_TRUE(session.wait_bottom_row("Reading: 39 lines")) << session.screen().text();
  // Lines below the page: no screen is drawn for them, and the progress row's next turn is
  // most of a quarter of a second away.
  ASSERT_TRUE(fifo.write(numbered("line ", 40, 45)));
  std::this_thread::sleep_for(50ms);
  session.pty().send("\x1b[B");
  ASSERT_TRUE(session.wait_row(0, "line 2")) << session.screen().text();
  EXPECT_EQ(session.bottom_row(), "Reading: 44 lines");
  fifo.close();
  session.quit();
}

TEST(Streams, ASlowProducerThatNeverFillsTheScreenIsShownAfterAShortWait) {
  Fifo fifo;
  StreamSession session({"--read=" + fifo.path()});
  ASSERT_TRUE(fifo.write("one\ntwo\nthree, unfinished"));
  // Shown without the line that waits for its line feed, the input still open.
  ASSERT_TRUE(session.wait_bottom_row("Reading: 2 lines")) << session.screen().text();
  EXPECT_EQ(session.row(0), "one");
  EXPECT_EQ(session.row(1), "two");
  EXPECT_EQ(session.row(2), "");
  // More lines on the page are drawn as they come; the end makes the last one whole.
  ASSERT_TRUE(fifo.write(" now\nfour\n"));
  ASSERT_TRUE(session.wait_row(3, "four")) << session.screen().text();
  EXPECT_EQ(session.row(2), "three, unfinished now");
  ASSERT_TRUE(fifo.write("five"));
  fifo.close();
  ASSERT_TRUE(session.wait_row(4, "five")) << session.screen().text();
  ASSERT_TRUE(session.wait_bottom_row(""));
  session.quit();
}

TEST(Streams, TheHostMayWordTheProgressRowOrHaveNone) {
  const struct {
    const char* name;
    std::string words;
    std::string bottom_row;
  } cases[] = {
      {"its own words", "Loading", "Loading 20"},
      {"none", "", "line 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fifo fifo;
    StreamSession session({"--read=" + fifo.path(), "--progress=" + c.words});
    ASSERT_TRUE(fifo.write(numbered("line ", 0, 20)));
    ASSERT_TRUE(session.wait_bottom_row(c.bottom_row)) << session.screen().text();
    session.quit();
  }
}

// The producer writes one page of numbered lines, then 1 GB of others as fast as the pipe
// takes them; the reader's key must not wait for it.
TEST(Streams, AKeyIsServedWhileAFastProducerPours) {
  Fifo fifo;
  StreamSession session({"--read=" + fifo.path()}, 12, 60);
  ASSERT_TRUE(fifo.open_for_writing());
  constexpr std::size_t kGigabyte = std::size_t{1} << 30;
  std::atomic<std::size_t> written{0};
  std::atomic<bool> finished{false};
  std::jthread producer([&] {
    fifo.write(numbered("line ", 0, 20));
    const std::string filler = numbered("filler ", 0, 10'000);
    while (written < kGigabyte && fifo.write(filler, 10s)) written += filler.size();
    finished = true;
  });
  ASSERT_TRUE(session.wait_row(0, "line 0")) << session.screen().text();
  session.pty().send("\x1b[B");
  ASSERT_TRUE(session.wait_row(0, "line 1")) << session.screen().text();
  EXPECT_FALSE(finished) << "the key was served only after " << written << " bytes";
  session.pty().send("q");
  EXPECT_EQ(session.pty().wait_exit(), exited_with(0));
  // The pager closed the pipe as it ended, and the producer's next write failed.
  producer.join();
  EXPECT_LT(written, kGigabyte);
}

TEST(Streams, ASearchLooksAtWhatHasComeAndAgainAtWhatComesLater) {
  Fifo fifo;
  StreamSession session({"--read=" + fifo.path(), "--reading"});
  ASSERT_TRUE(fifo.write(numbered("line ", 0, 30)));
  ASSERT_TRUE(session.wait_row(0, "line 0"));
  session.pty().send("/needle\r");
  ASSERT_TRUE(session.wait_bottom_row("Pattern not found so far: needle"));

  // Found on the next search once it has come.
  ASSERT_TRUE(fifo.write(numbered("line ", 30, 60) + "the needle\n"));
  // A key of the host's takes the message away, and the progress row shows what came.
  session.pty().send("x");
  ASSERT_TRUE(session.wait_bottom_row("Reading: 61 lines")) << session.screen().text();
  session.pty().send("n");
  ASSERT_TRUE(session.wait_row(0, "the needle")) << session.screen().text();

  // The input ends while the prompt is open: the prompt stays, its pattern as typed, and the
  // search after the end knows that nothing more comes.
  session.pty().send("/hay");
  ASSERT_TRUE(session.wait_bottom_row("/hay"));
  fifo.close();
  session.settle();
  EXPECT_EQ(session.bottom_row(), "/hay") << session.screen().text();
  session.pty().send("\r");
  ASSERT_TRUE(session.wait_bottom_row("Pattern not found: hay")) << session.screen().text();
  session.quit();
}

TEST(Streams, ControlCStopsTheInputKeepsWhatCameAndTheNextOneQuits) {
  Fifo fifo;
  StreamSession session({"--read=" + fifo.path()});
  ASSERT_TRUE(fifo.write(numbered("line ", 0, 5)));
  ASSERT_TRUE(session.wait_bottom_row("Reading: 5 lines"));
  session.pty().send("\x03");
  ASSERT_TRUE(session.wait_bottom_row("Reading stopped")) << session.screen().text();
  EXPECT_EQ(session.row(4), "line 4");
  // The descriptor is closed: the producer's next write fails.
  EXPECT_FALSE(fifo.write("more\n", 2s));
  session.pty().send("\x03");
  EXPECT_EQ(session.pty().wait_exit(), exited_with(0));
  EXPECT_NE(session.log().find("returned lines=5 following=false coming=false"), std::string::npos)
      << session.log();
}

TEST(Streams, ControlCTellsTheFeedsProducersThatTheReaderStopped) {
  StreamSession session({"--threads=1", "--thread-lines=100000000"});
  ASSERT_TRUE(session.wait_screen([](VtermScreen& s) { return s.row(0) == "thread 0 line 0"; }));
  session.pty().send("\x03");
  ASSERT_TRUE(session.wait_log("thread 0: stopped")) << session.log();
  session.quit();
}

TEST(Streams, LinesFromThreeThreadsAtOnceAllArrive) {
  StreamSession session({"--threads=3", "--thread-lines=20000", "--reading"});
  // The last thread to finish ends the input, and the progress row goes.
  ASSERT_TRUE(session.wait_screen([](VtermScreen& s) {
    return s.row(0).starts_with("thread ") && s.row(11).starts_with("thread ");
  }));
  session.pty().send("G=");
  ASSERT_TRUE(session.wait_bottom_row("rows 59989-60000 of 60000 (100%)"))
      << session.screen().text();
  session.quit();
  EXPECT_NE(session.log().find("returned lines=60000"), std::string::npos) << session.log();
}

TEST(Streams, AFeedCutsWrittenTextIntoLinesByTheLineRule) {
  // Written in pieces of changing sizes, whatever their line ends: CR LF, a lone CR kept inside
  // a line, an empty line, and a last line without its line feed.
  const std::string path = scrivel::testing::temp_path("text");
  {
    std::ofstream out(path);
    out << numbered("row ", 0, 3000) << "windows\r\n\r\ncarriage\rinside\nlast";
  }
  StreamSession session({"--write-from=" + path, "--reading"});
  ASSERT_TRUE(session.wait_log("writer: ended"));
  // Once all has been taken, the progress row goes.
  ASSERT_TRUE(session.wait_bottom_row("row 11")) << session.screen().text();
  session.pty().send("G");
  ASSERT_TRUE(session.wait_bottom_row("last")) << session.screen().text();
  EXPECT_EQ(session.row(7), "row 2999");
  EXPECT_EQ(session.row(8), "windows");
  EXPECT_EQ(session.row(9), "");
  // The carriage return goes to the terminal, which writes "inside" over the row's start.
  EXPECT_EQ(session.row(10), "insidege");
  session.pty().send("=");
  ASSERT_TRUE(session.wait_bottom_row("rows 2993-3004 of 3004 (100%)")) << session.screen().text();
  session.quit();
  ::unlink(path.c_str());
}

}  // namespace
