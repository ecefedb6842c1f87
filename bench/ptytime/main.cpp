// SPDX-License-Identifier: MIT
// ptytime: times how fast a program paints in a pseudo-terminal and how fast it answers keys
// and resizes; prints one JSON object.
//
//   ptytime [OPTION...] -- PROGRAM [ARG...]
//     --rows=N --columns=N   window size (24 x 80)
//     --quiet=MS             silence that ends the first paint (50)
//     --any-output           start at the first output instead of the first full screen
//     --event-quiet=MS       silence that ends the redraw after a key or resize (15)
//     --timeout=MS           bound on every single wait (20000)
//     --key=BYTES --count=N  after the first paint, send BYTES N times, timing each redraw
//     --setup=BYTES          sent once after the first paint, its redraw waited for, not timed
//     --before=BYTES         sent before every timed key, its redraw waited for, not timed
//     --until=TEXT           a timed redraw lasts until its output has shown TEXT
//     --resize=COLSxROWS --count=N
//                            after the first paint, switch N times between the two sizes
//     --storm=N,MS           N resizes MS apart, then wait for --settle of silence (1000)
//     --quit=BYTES           sent at the end ("q"); BYTES take \e, \r, \n, \t, \\ and \xHH
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "session.hpp"

namespace ptytime {
namespace {

struct Options {
  Size size;
  Millis quiet{50};
  Millis event_quiet{15};
  Millis timeout{20000};
  Millis settle{1000};
  std::string key;
  std::string setup;
  std::string before;
  std::string until;
  std::optional<Size> resize;
  int count = 0;
  int storm_changes = 0;
  Millis storm_spacing{20};
  std::string quit = "q";
  bool any_output = false;
  std::vector<std::string> argv;
};

std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'e':
        out += '\x1b';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x':
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      default:
        out += c;
    }
  }
  return out;
}

Size parse_size(const std::string& text) {
  const auto x = text.find('x');
  if (x == std::string::npos) throw std::invalid_argument("size must read COLSxROWS: " + text);
  return {static_cast<std::uint16_t>(std::stoi(text.substr(x + 1))),
          static_cast<std::uint16_t>(std::stoi(text.substr(0, x)))};
}

Options parse(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string arg = argv[i];
    if (arg == "--any-output") {
      options.any_output = true;
      continue;
    }
    const auto eq = arg.find('=');
    if (eq == std::string::npos) throw std::invalid_argument("unknown option: " + arg);
    const std::string name = arg.substr(0, eq);
    const std::string value = arg.substr(eq + 1);
    if (name == "--rows")
      options.size.rows = static_cast<std::uint16_t>(std::stoi(value));
    else if (name == "--columns")
      options.size.columns = static_cast<std::uint16_t>(std::stoi(value));
    else if (name == "--quiet")
      options.quiet = Millis(std::stod(value));
    else if (name == "--event-quiet")
      options.event_quiet = Millis(std::stod(value));
    else if (name == "--timeout")
      options.timeout = Millis(std::stod(value));
    else if (name == "--settle")
      options.settle = Millis(std::stod(value));
    else if (name == "--key")
      options.key = unescape(value);
    else if (name == "--setup")
      options.setup = unescape(value);
    else if (name == "--before")
      options.before = unescape(value);
    else if (name == "--until")
      options.until = unescape(value);
    else if (name == "--resize")
      options.resize = parse_size(value);
    else if (name == "--count")
      options.count = std::stoi(value);
    else if (name == "--quit")
      options.quit = unescape(value);
    else if (name == "--storm") {
      const auto comma = value.find(',');
      options.storm_changes = std::stoi(value.substr(0, comma));
      if (comma != std::string::npos)
        options.storm_spacing = Millis(std::stod(value.substr(comma + 1)));
    } else {
      throw std::invalid_argument("unknown option: " + arg);
    }
  }
  for (++i; i < argc; ++i) options.argv.emplace_back(argv[i]);
  if (options.argv.empty()) throw std::invalid_argument("no program given after --");
  return options;
}

double since(Clock::time_point from, Clock::time_point to) {
  return Millis(to - from).count();
}

// Runs the whole measurement; the JSON fields come out in the order they were measured.
int measure(const Options& options) {
  Session session(options.argv, options.size);
  const auto paint = options.any_output ? session.next_burst(options.quiet, options.timeout)
                                        : session.first_paint(options.quiet, options.timeout);
  if (!paint) {
    fmt::print("{{\"error\": \"no {} within {:.0f} ms (exit {})\"}}\n",
               options.any_output ? "output" : "full screen painted", options.timeout.count(),
               session.wait_exit(Millis(100)));
    return 1;
  }
  std::string json = fmt::format("{{\"{}_ms\": {:.3f}, \"{}_bytes\": {}",
                                 options.any_output ? "first_output" : "first_paint",
                                 since(session.started(), paint->last_byte),
                                 options.any_output ? "first_output" : "first_paint", paint->bytes);

  // Keys whose redraws are waited out but not timed.
  const auto untimed = [&](const std::string& keys) {
    if (keys.empty()) return true;
    session.send(keys);
    return session.next_burst(options.event_quiet, options.timeout).has_value();
  };
  if (!untimed(options.setup)) {
    fmt::print("{{\"error\": \"no redraw after the setup keys\"}}\n");
    return 1;
  }

  std::vector<double> events;
  std::vector<std::size_t> event_bytes;
  for (int n = 0; n < options.count; ++n) {
    if (!untimed(options.before)) {
      fmt::print("{{\"error\": \"no redraw after the keys before event {}\"}}\n", n);
      return 1;
    }
    const auto sent = Clock::now();
    if (options.resize) {
      session.resize(n % 2 == 0 ? *options.resize : options.size);
    } else {
      session.send(options.key);
    }
    const auto redraw =
        options.until.empty()
            ? session.next_burst(options.event_quiet, options.timeout)
            : session.burst_showing(options.until, options.event_quiet, options.timeout);
    if (!redraw) {
      fmt::print("{{\"error\": \"no redraw after event {} within {:.0f} ms\"}}\n", n,
                 options.timeout.count());
      return 1;
    }
    events.push_back(since(sent, redraw->last_byte));
    event_bytes.push_back(redraw->bytes);
  }
  if (options.count > 0) {
    json += fmt::format(", \"events_ms\": [{:.3f}], \"event_bytes\": [{}]", fmt::join(events, ", "),
                        fmt::join(event_bytes, ", "));
  }

  if (options.storm_changes > 0) {
    const auto begun = Clock::now();
    for (int n = 0; n < options.storm_changes; ++n) {
      // Widths wander and the last change comes back to where the storm started.
      const bool last = n + 1 == options.storm_changes;
      const auto columns =
          static_cast<std::uint16_t>(options.size.columns + (last ? 0 : 1 + n % 7));
      session.resize({options.size.rows, columns});
      session.drain(options.storm_spacing);
    }
    const auto last = session.settle(options.settle, options.timeout);
    json += fmt::format(", \"storm_ms\": {:.3f}", since(begun, std::max(begun, last)));
  }

  if (const auto rss = session.peak_rss_kib()) json += fmt::format(", \"peak_rss_kib\": {}", *rss);
  session.send(options.quit);
  json += fmt::format(", \"exit\": {}}}", session.wait_exit(options.timeout));
  fmt::print("{}\n", json);
  return 0;
}

}  // namespace
}  // namespace ptytime

int main(int argc, char** argv) {
  try {
    return ptytime::measure(ptytime::parse(argc, argv));
  } catch (const std::exception& e) {
    fmt::print(stderr, "ptytime: {}\n", e.what());
    return 2;
  }
}
