// SPDX-License-Identifier: MIT
// A host of the pager for the tests of content that arrives while it runs: it reads a descriptor,
// feeds lines from threads, runs timers and tasks, and logs what it saw to a file.
//
//   stream_host [--log=PATH] [--read=PATH] [--threads=N --thread-lines=M] [--write-from=PATH]
//               [--lines=N] [--header=TEXT] [--footer=TEXT] [--reading] [--follow]
//               [--follow-at-start] [--mouse] [--quit-if-one-screen] [--main-screen]
//               [--every=MS] [--post-from-thread] [--watch=PATH] [--quiet-key=C]
//               [--message-key=C] [--hold-key=C] [--log-views] [--progress=TEXT]
//
// --read gives the pager PATH's descriptor (a FIFO opens once the test opens its other end).
// --threads starts N threads that each append M lines "thread K line I" to the feed; the input
// ends when all are done. --write-from has one thread copy PATH into the feed with Feed::write
// in reads of any size, and end it at PATH's end. --lines gives N lines "L0".. before the run.
// --reading turns on the page keys, the search (n, N) and the position. --every replaces the
// footer by "tick N" every MS milliseconds; --post-from-thread posts a task that shows the
// message "posted" from a thread; --watch reads PATH (a FIFO) in a watch and appends what
// comes. --quiet-key says nothing changed for C, --message-key shows a message with control
// characters, --hold-key keeps the loop in the callback for 300 ms. --progress words the
// progress row as TEXT and the line count.
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <atomic>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scrivel/pager.hpp"

namespace {

using namespace std::chrono_literals;

struct Options {
  std::string log;
  std::string read;
  int threads = 0;
  int thread_lines = 0;
  std::string write_from;
  int lines = 0;
  std::optional<std::string> header;
  std::optional<std::string> footer;
  bool reading = false;
  bool follow = false;
  bool follow_at_start = false;
  bool mouse = false;
  bool quit_if_one_screen = false;
  bool main_screen = false;
  int every = 0;
  bool post_from_thread = false;
  std::string watch;
  char quiet_key = 0;
  char message_key = 0;
  char hold_key = 0;
  bool log_views = false;
  std::optional<std::string> progress;
};

int log_fd = -1;

void log_line(const std::string& line) {
  if (log_fd < 0) return;
  const std::string text = line + "\n";
  (void)!::write(log_fd, text.data(), text.size());
}

int number(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string_view name) -> std::optional<std::string_view> {
      if (!arg.starts_with(name)) return std::nullopt;
      return arg.substr(name.size());
    };
    const auto key = [](std::string_view v) { return v.empty() ? '\0' : v[0]; };
    if (auto v = value("--log=")) o.log = *v;
    if (auto v = value("--read=")) o.read = *v;
    if (auto v = value("--threads=")) o.threads = number(*v);
    if (auto v = value("--thread-lines=")) o.thread_lines = number(*v);
    if (auto v = value("--write-from=")) o.write_from = *v;
    if (auto v = value("--lines=")) o.lines = number(*v);
    if (auto v = value("--header=")) o.header = std::string(*v);
    if (auto v = value("--footer=")) o.footer = std::string(*v);
    if (auto v = value("--every=")) o.every = number(*v);
    if (auto v = value("--watch=")) o.watch = *v;
    if (auto v = value("--quiet-key=")) o.quiet_key = key(*v);
    if (auto v = value("--message-key=")) o.message_key = key(*v);
    if (auto v = value("--hold-key=")) o.hold_key = key(*v);
    if (auto v = value("--progress=")) o.progress = std::string(*v);
    if (arg == "--reading") o.reading = true;
    if (arg == "--follow") o.follow = true;
    if (arg == "--follow-at-start") o.follow_at_start = true;
    if (arg == "--mouse") o.mouse = true;
    if (arg == "--quit-if-one-screen") o.quit_if_one_screen = true;
    if (arg == "--main-screen") o.main_screen = true;
    if (arg == "--post-from-thread") o.post_from_thread = true;
    if (arg == "--log-views") o.log_views = true;
  }
  return o;
}

// Copies the file at `path` into the feed in reads of changing sizes, so that lines are cut
// across writes, and ends it at the file's end.
void write_file_into(scrivel::Feed feed, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char bytes[4096];
  std::size_t size = 1;
  for (ssize_t n; fd >= 0 && (n = ::read(fd, bytes, size)) > 0;) {
    if (!feed.write(std::string_view(bytes, static_cast<std::size_t>(n)))) break;
    size = size % 4000 + 7;
  }
  if (fd >= 0) ::close(fd);
  feed.end();
  log_line(feed.stopped() ? "writer: stopped" : "writer: ended");
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  if (!options.log.empty()) {
    log_fd = ::open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  scrivel::Pager pager;
  scrivel::PagerOptions pager_options{.follow = options.follow,
                                      .mouse_wheel = options.mouse,
                                      .quit_if_one_screen = options.quit_if_one_screen,
                                      .main_screen = options.main_screen};
  if (options.reading) {
    pager_options.page_keys = true;
    pager_options.search = true;
    pager_options.next_match_key = scrivel::Key::character('n');
    pager_options.previous_match_key = scrivel::Key::character('N');
    pager_options.position = true;
  }
  pager.set_options(pager_options);
  if (options.header) pager.handle.set_header(*options.header);
  if (options.footer) pager.handle.set_footer(*options.footer);
  for (int i = 0; i < options.lines; ++i) pager.handle.append(fmt::format("L{}", i));

  if (!options.read.empty()) {
    const int fd = ::open(options.read.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 2;
    pager.read_from(fd);
  }
  std::vector<std::jthread> threads;
  std::atomic<int> producing{options.threads};
  for (int k = 0; k < options.threads; ++k) {
    threads.emplace_back([feed = pager.feed(), k, &options, &producing]() mutable {
      for (int i = 0; i < options.thread_lines; ++i) {
        if (!feed.append(fmt::format("thread {} line {}", k, i))) {
          log_line(fmt::format("thread {}: stopped", k));
          break;
        }
      }
      if (--producing == 0) feed.end();
    });
  }
  if (!options.write_from.empty()) {
    threads.emplace_back(write_file_into, pager.feed(), options.write_from);
  }
  if (options.post_from_thread) {
    threads.emplace_back([feed = pager.feed()]() mutable {
      std::this_thread::sleep_for(50ms);
      const bool posted = feed.post([](scrivel::PagerHandle& h) { h.show_message("posted"); });
      log_line(posted ? "post: taken" : "post: refused");
    });
  }
  if (options.every > 0) {
    pager.handle.run_every(std::chrono::milliseconds(options.every),
                           [ticks = 0](scrivel::PagerHandle& h) mutable {
                             h.set_footer(fmt::format("tick {}", ++ticks));
                           });
  }
  int watched = -1;
  if (!options.watch.empty()) {
    // Opened for writing too, so that no writer is no end.
    watched = ::open(options.watch.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    pager.handle.watch(watched, [watched](scrivel::PagerHandle& h) {
      char bytes[256];
      const ssize_t n = ::read(watched, bytes, sizeof bytes);
      if (n > 0) h.append(fmt::format("watched: {}", std::string_view(bytes, n)));
    });
  }
  if (options.log_views) {
    pager.on_view_change([](scrivel::PagerHandle& h) {
      const auto size = h.terminal_size();
      log_line(fmt::format("view scroll={} column={} rows={}", h.scroll_position(), h.column,
                           size ? size->rows : 0));
    });
  }
  if (options.progress) {
    pager.on_progress([text = *options.progress](const scrivel::Progress& p) {
      return text.empty() ? std::string() : fmt::format("{} {}", text, p.lines);
    });
  }
  pager.on_init([&options](scrivel::PagerHandle& h) {
    log_line("init");
    if (options.follow_at_start) h.follow();
  });
  pager.on_keypress([&options](scrivel::PagerHandle& h, scrivel::KeyPress press) {
    log_line(fmt::format("key {}", static_cast<std::uint32_t>(press.key.value)));
    if (options.quiet_key != 0 && press.key.is_character(options.quiet_key)) h.nothing_changed();
    if (options.message_key != 0 && press.key.is_character(options.message_key)) {
      h.show_message("a\x01z\x7f\xc2\x9b[31mred");
      h.nothing_changed();
    }
    if (options.hold_key != 0 && press.key.is_character(options.hold_key)) {
      std::this_thread::sleep_for(300ms);
    }
  });
  const bool failed = pager.run();
  log_line(fmt::format("returned lines={} following={} coming={}", pager.handle.buffer.size(),
                       pager.handle.following(), pager.handle.input_coming()));
  for (auto& thread : threads) thread.join();
  if (watched >= 0) ::close(watched);
  log_line(failed ? "failed" : "not failed");
  return 0;
}
