// SPDX-License-Identifier: MIT
// A terminal record for tests: keeps what each flush hands over, answers size queries with a
// chosen size (or fails them from a chosen query on), notes the changes of mode, and delivers
// chosen events, one a wait; once they run out a wait fails, so a run always ends, while a look
// without waiting finds nothing.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "scrivel/terminal.hpp"

namespace scrivel::testing {

struct FakeTerminal {
  std::vector<std::string> writes;  // one entry a flush, what it handed over
  std::string pending;
  std::uint16_t rows = 24;
  std::uint16_t columns = 80;
  int queries = 0;
  int failing_query = 0;             // 1 fails the first query; 0 fails none
  std::vector<std::string> steps;    // "screen on", "raw on", "flush", "raw off", "screen off"
  std::deque<TerminalEvent> events;  // what the waits deliver

  FakeTerminal() = default;
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  // A record whose operations act on this fake; it must not outlive it.
  Terminal record() {
    Terminal t;
    t.write = [this](std::string_view bytes) { pending.append(bytes); };
    t.flush = [this]() -> Status {
      steps.push_back("flush");
      writes.push_back(std::move(pending));
      pending.clear();
      return {};
    };
    t.size = [this]() -> Result<TerminalSize> {
      ++queries;
      if (failing_query != 0 && queries >= failing_query) return fail(Error::from_errno(EIO));
      return TerminalSize{columns, rows};
    };
    t.enter_screen = step("screen on");
    t.leave_screen = step("screen off");
    t.raw_mode_on = step("raw on");
    t.raw_mode_off = step("raw off");
    t.wait_for_input = [this](std::chrono::milliseconds timeout) -> Result<bool> {
      // A look without waiting finds nothing; a real wait fails.
      if (events.empty() && timeout.count() == 0) return false;
      if (events.empty()) return fail(Error::other("no more input"));
      return true;
    };
    t.read_event = [this]() -> Result<TerminalEvent> {
      TerminalEvent event = events.front();
      events.pop_front();
      return event;
    };
    return t;
  }

  std::move_only_function<Status()> step(const char* name) {
    return [this, name]() -> Status {
      steps.emplace_back(name);
      return {};
    };
  }

  std::string written() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }
};

// A test fixture with a fake terminal of the test's own and the record that acts on it.
class WithFakeTerminal : public ::testing::Test {
 protected:
  FakeTerminal fake;
  Terminal terminal = fake.record();
};

}  // namespace scrivel::testing
