// SPDX-License-Identifier: MIT
// Access to the shared display settings, one flag per hold of the lock.
#include "config.hpp"

#include <system_error>

#include "fatal.hpp"
#include "scrivel/error.hpp"

namespace tinct_scrivel {
namespace {

// std::mutex reports a failed lock by throwing; the viewer treats that as an operation that had
// to succeed and did not.
scrivel::Result<std::unique_lock<std::mutex>> take(std::mutex& lock) {
  try {
    return std::unique_lock(lock);
  } catch (const std::system_error& failure) {
    return scrivel::fail(scrivel::Error::from_errno(failure.code().value()));
  }
}

}  // namespace

SharedConfig make_shared_config() {
  return std::make_shared<ConfigCell>();
}

bool read_flag(ConfigCell& cell, bool Config::*flag) {
  const auto held = must(take(cell.lock));
  return cell.flags.*flag;
}

void set_flag(ConfigCell& cell, bool Config::*flag) {
  const auto held = must(take(cell.lock));
  cell.flags.*flag = true;
}

void invert_flag(ConfigCell& cell, bool Config::*flag) {
  const auto held = must(take(cell.lock));
  cell.flags.*flag = !(cell.flags.*flag);
}

}  // namespace tinct_scrivel
