// SPDX-License-Identifier: MIT
// A small host of the pager for the end-to-end tests: fills the pager from a fixture, logs every
// callback to a file, and on request quits, stops or fails at a chosen point.
//
//   pager_host --fixture=PATH [--lines=N] [--log=PATH] [--quit-on-refresh=N] [--quit-on-key=C]
//              [--fatal-on-key=C] [--fail-size-query=N] [--hold-first-refresh=WIDTH] [--fail-pipe]
//              [--fail-leave] [--stdin-null] [--runs=N] [--throw-on-key=C] [--uncaught]
//              [--log-result] [--reading] [--nonblocking] [--stdout=PATH] [--new-session]
//              [--host-handlers] [--exit-on-key=C] [--abort-on-key=C] [--run-again-on-key=C]
//              [--run-other-on-key=C] [--take=KEY] [--unbind=KEY] [--give-back-on-key=C]
//              [--mouse] [--main-screen]
//
// The fixture holds header lines, a line "--", content lines, a line "--", footer lines; a
// fixture without a "--" line has content only; "\e" in it stands for ESC. --lines=N replaces the
// content by "L0" to "L<N-1>". --reading turns on every option, with n and N for the next and the
// previous match, and the host's own key x on the help page. --take and --unbind (a character,
// or Enter) hand a key of the pager's to the host or to nobody. --run-again-on-key runs the pager
// again from inside its key callback, --run-other-on-key a second pager, and each logs what that
// run returned. --give-back-on-key stops as a host's own fatal stop does: the terminal given back
// through the public call (twice, the second finding nothing left), a report, exit status 7.
// --mouse and --main-screen turn on the wheel and the main screen, on top of the rest.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fatal.hpp"
#include "scrivel/pager.hpp"
#include "tty/real_terminal.hpp"
#include "tty/system_calls.hpp"

namespace {

using namespace std::chrono_literals;

struct Options {
  std::string fixture;
  std::optional<int> lines;
  std::string log;
  int quit_on_refresh = 0;
  char quit_on_key = 0;
  char fatal_on_key = 0;
  char throw_on_key = 0;
  bool uncaught = false;  // the exception thrown on that key is left to std::terminate
  bool log_result = false;
  bool reading = false;
  int fail_size_query = 0;
  int hold_first_refresh = 0;
  bool fail_leave = false;
  bool fail_pipe = false;
  bool stdin_null = false;
  bool nonblocking = false;    // O_NONBLOCK on standard output, as another program may set it
  std::string stdout_path;     // standard output goes to this file
  bool new_session = false;    // runs in a session of its own, with no controlling terminal
  bool host_handlers = false;  // handlers of the host's own, checked after each run
  char exit_on_key = 0;
  char abort_on_key = 0;
  char run_again_on_key = 0;
  char run_other_on_key = 0;
  std::vector<scrivel::KeyPress> taken_keys;
  std::vector<scrivel::KeyPress> unbound_keys;
  char give_back_on_key = 0;
  int runs = 1;
  bool mouse = false;
  bool main_screen = false;
};

// "Enter", or a character.
scrivel::KeyPress key_named(std::string_view name) {
  if (name == "Enter") return {scrivel::Key::Enter};
  return {scrivel::Key::character(static_cast<char32_t>(name.empty() ? 0 : name[0]))};
}

struct Fixture {
  std::optional<std::string> header;
  std::vector<std::string> content;
  std::optional<std::string> footer;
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
    if (auto v = value("--fixture=")) o.fixture = *v;
    if (auto v = value("--lines=")) o.lines = number(*v);
    if (auto v = value("--log=")) o.log = *v;
    if (auto v = value("--quit-on-refresh=")) o.quit_on_refresh = number(*v);
    if (auto v = value("--quit-on-key=")) o.quit_on_key = v->empty() ? 0 : (*v)[0];
    if (auto v = value("--fatal-on-key=")) o.fatal_on_key = v->empty() ? 0 : (*v)[0];
    if (auto v = value("--throw-on-key=")) o.throw_on_key = v->empty() ? 0 : (*v)[0];
    if (auto v = value("--fail-size-query=")) o.fail_size_query = number(*v);
    if (auto v = value("--hold-first-refresh=")) o.hold_first_refresh = number(*v);
    if (auto v = value("--runs=")) o.runs = number(*v);
    if (arg == "--fail-pipe") o.fail_pipe = true;
    if (arg == "--stdin-null") o.stdin_null = true;
    if (arg == "--nonblocking") o.nonblocking = true;
    if (auto v = value("--stdout=")) o.stdout_path = *v;
    if (arg == "--new-session") o.new_session = true;
    if (arg == "--host-handlers") o.host_handlers = true;
    if (auto v = value("--exit-on-key=")) o.exit_on_key = v->empty() ? 0 : (*v)[0];
    if (auto v = value("--abort-on-key=")) o.abort_on_key = v->empty() ? 0 : (*v)[0];
    if (auto v = value("--run-again-on-key=")) o.run_again_on_key = v->empty() ? 0 : (*v)[0];
    if (auto v = value("--run-other-on-key=")) o.run_other_on_key = v->empty() ? 0 : (*v)[0];
    if (auto v = value("--take=")) o.taken_keys.push_back(key_named(*v));
    if (auto v = value("--unbind=")) o.unbound_keys.push_back(key_named(*v));
    if (auto v = value("--give-back-on-key=")) o.give_back_on_key = v->empty() ? 0 : (*v)[0];
    if (arg == "--fail-leave") o.fail_leave = true;
    if (arg == "--uncaught") o.uncaught = true;
    if (arg == "--log-result") o.log_result = true;
    if (arg == "--reading") o.reading = true;
    if (arg == "--mouse") o.mouse = true;
    if (arg == "--main-screen") o.main_screen = true;
  }
  return o;
}

Fixture load(const Options& o) {
  std::vector<std::vector<std::string>> sections(1);
  if (!o.fixture.empty()) {
    std::ifstream in(o.fixture);
    for (std::string line; std::getline(in, line);) {
      for (auto at = line.find("\\e"); at != std::string::npos; at = line.find("\\e", at)) {
        line.replace(at, 2, "\x1b");
      }
      if (line == "--") {
        sections.emplace_back();
      } else {
        sections.back().push_back(line);
      }
    }
  }
  const auto joined = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  };
  Fixture f;
  if (sections.size() == 3) {
    f.header = joined(sections[0]);
    f.content = sections[1];
    f.footer = joined(sections[2]);
  } else {
    f.content = sections[0];
  }
  if (o.lines) {
    f.content.clear();
    for (int i = 0; i < *o.lines; ++i) f.content.push_back(fmt::format("L{}", i));
  }
  return f;
}

// Counts size queries made on standard output; from the chosen one on, every query fails.
int size_queries = 0;
int failing_query = 0;
int (*real_window_size)(int, winsize*) = nullptr;

int window_size_failing_late(int fd, winsize* size) {
  if (fd == STDOUT_FILENO) ++size_queries;
  if (size_queries >= failing_query) {
    errno = EIO;
    return -1;
  }
  return real_window_size(fd, size);
}

// Fails every write that would give the main screen back, and logs each attempt.
ssize_t write_failing_leave(int fd, const void* data, std::size_t size) {
  if (fd == STDOUT_FILENO &&
      std::string_view(static_cast<const char*>(data), size).starts_with("\x1b[?25h")) {
    log_line("leave failed");
    errno = EIO;
    return -1;
  }
  return ::write(fd, data, size);
}

// The signals whose disposition the pager changes while it runs.
constexpr int kHostSignals[] = {SIGWINCH, SIGTSTP, SIGCONT, SIGTERM, SIGINT, SIGHUP, SIGABRT};

void host_handler(int) {}

void install_host_handlers() {
  struct sigaction action {};
  action.sa_handler = host_handler;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : kHostSignals) ::sigaction(signal, &action, nullptr);
}

// "handlers kept", or the signals whose handler is no longer the host's.
std::string handlers_after_run() {
  std::string changed;
  for (const int signal : kHostSignals) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    if (now.sa_handler != host_handler) changed += fmt::format(" {}", ::sigabbrev_np(signal));
  }
  return changed.empty() ? "handlers kept" : "handlers changed:" + changed;
}

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

// A session of its own has no controlling terminal; the first process waits for the second and
// ends as it did.
void into_new_session() {
  const pid_t child = ::fork();
  if (child < 0) ::_exit(125);
  if (child == 0) {
    ::setsid();
    return;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  const Fixture fixture = load(options);
  if (!options.log.empty()) {
    log_fd = ::open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  // The failures are injected through the system calls of the pager's terminal record.
  scrivel::tty::SystemCalls calls = scrivel::tty::real_system_calls();
  if (options.fail_size_query > 0) {
    real_window_size = calls.window_size;
    failing_query = options.fail_size_query;
    calls.window_size = window_size_failing_late;
  }
  // As if the process had run out of descriptors: the input reader cannot be set up.
  if (options.fail_pipe) {
    calls.pipe = [](int*, int) {
      errno = EMFILE;
      return -1;
    };
  }
  if (options.fail_leave) calls.write = write_failing_leave;
  const bool injected = options.fail_size_query > 0 || options.fail_pipe || options.fail_leave;

  scrivel::Pager pager =
      injected ? scrivel::Pager(scrivel::tty::real_terminal(calls)) : scrivel::Pager();
  scrivel::PagerOptions pager_options;
  if (options.reading) {
    pager_options = {.sideways_scrolling = true,
                     .page_keys = true,
                     .search = true,
                     .next_match_key = scrivel::Key::character('n'),
                     .previous_match_key = scrivel::Key::character('N'),
                     .position = true,
                     .help = true,
                     .host_keys = {{"x", "the host's own key"}},
                     .taken_keys = options.taken_keys,
                     .unbound_keys = options.unbound_keys};
  }
  pager_options.mouse_wheel = options.mouse;
  pager_options.main_screen = options.main_screen;
  pager.set_options(std::move(pager_options));
  pager.on_init([](scrivel::PagerHandle&) { log_line("init"); });
  int refreshes = 0;
  pager.on_refresh([&](scrivel::PagerHandle& h) {
    ++refreshes;
    log_line(fmt::format("refresh {} width={}", refreshes, h.terminal_width()));
    // Until the terminal is that wide: every resize signal up to it has been handled by then.
    if (refreshes == 1 && options.hold_first_refresh > 0) {
      for (int i = 0; i < 1000 && h.terminal_width() != options.hold_first_refresh; ++i) {
        std::this_thread::sleep_for(5ms);
      }
    }
    const std::uint64_t kept = h.scroll_position();
    h.clear_buffer();
    if (fixture.header) h.set_header(*fixture.header);
    for (const auto& line : fixture.content) h.append(line);
    if (fixture.footer) h.set_footer(*fixture.footer);
    h.set_scroll_position(kept);
    if (refreshes == options.quit_on_refresh) h.quit();
  });
  pager.on_keypress([&](scrivel::PagerHandle& h, scrivel::KeyPress press) {
    log_line(fmt::format("key {} {} {}", static_cast<int>(press.key.code),
                         static_cast<std::uint32_t>(press.key.value),
                         static_cast<int>(press.modifiers)));
    if (options.fatal_on_key != 0 && press.key.is_character(options.fatal_on_key)) {
      scrivel::fatal_stop("host stopped");
    }
    if (options.give_back_on_key != 0 && press.key.is_character(options.give_back_on_key)) {
      scrivel::give_terminal_back();
      scrivel::give_terminal_back();
      constexpr std::string_view report = "host's own stop\n";
      (void)!::write(STDERR_FILENO, report.data(), report.size());
      ::_exit(7);
    }
    if (options.throw_on_key != 0 && press.key.is_character(options.throw_on_key)) {
      throw std::runtime_error("host threw");
    }
    if (options.quit_on_key != 0 && press.key.is_character(options.quit_on_key)) h.quit();
    if (options.exit_on_key != 0 && press.key.is_character(options.exit_on_key)) std::exit(3);
    if (options.abort_on_key != 0 && press.key.is_character(options.abort_on_key)) std::abort();
    if (options.run_again_on_key != 0 && press.key.is_character(options.run_again_on_key)) {
      log_line(pager.run() ? "inner run failed" : "inner run not failed");
    }
    if (options.run_other_on_key != 0 && press.key.is_character(options.run_other_on_key)) {
      scrivel::Pager other;
      other.on_refresh([](scrivel::PagerHandle& inner) { inner.append("the other pager"); });
      log_line(other.run() ? "other run failed" : "other run not failed");
    }
  });

  if (options.stdin_null) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::close(null);
  }
  if (!options.stdout_path.empty()) {
    const int file = ::open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
  }
  if (options.new_session) into_new_session();
  if (options.host_handlers) install_host_handlers();
  if (options.nonblocking) {
    ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
  }
  for (int i = 0; i < options.runs; ++i) {
    const std::size_t descriptors = open_descriptors();
    bool failed = false;
    if (options.uncaught) {
      failed = pager.run();
    } else {
      try {
        failed = pager.run();
      } catch (const std::exception& e) {
        log_line(fmt::format("caught {}", e.what()));
      }
    }
    log_line(fmt::format("returned scroll={}", pager.handle.scroll_position()));
    if (options.log_result) log_line(failed ? "failed" : "not failed");
    if (options.host_handlers) {
      log_line(handlers_after_run());
      const std::size_t left_open = open_descriptors();
      log_line(left_open == descriptors
                   ? "descriptors as before"
                   : fmt::format("{} descriptors more", left_open - descriptors));
    }
  }
  return 0;
}
