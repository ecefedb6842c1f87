// A terminal record for tests: keeps what each flush hands over and answers size queries with a
// chosen size, or fails them from a chosen query on.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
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
  int failing_query = 0;  // 1 fails the first query; 0 fails none

  FakeTerminal() = default;
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  // A record whose operations act on this fake; it must not outlive it. Raw mode, the screen and
  // input are not faked: those operations are left empty.
  Terminal record() {
    Terminal t;
    t.write = [this](std::string_view bytes) { pending.append(bytes); };
    t.flush = [this]() -> Status {
      writes.push_back(std::move(pending));
      pending.clear();
      return {};
    };
    t.size = [this]() -> Result<TerminalSize> {
      ++queries;
      if (failing_query != 0 && queries >= failing_query) return fail(Error::from_errno(EIO));
      return TerminalSize{columns, rows};
    };
    return t;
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
