// SPDX-License-Identifier: MIT
// The signals held back while a child runs, so that the viewer ends or stops only once it has
// dealt with the child.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <vector>

#include "descriptor.hpp"
#include "scrivel/error.hpp"

namespace tinct_scrivel {

// While a child runs, the signals that would end the viewer (those it does not ignore) are
// blocked and read from a signalfd instead, together with SIGCHLD (and SIGTSTP for a caller that
// serves stops), so that one poll sees the child's output, its end and the viewer's own end or
// stop coming. At the end of the scope the mask is restored, and an ending signal or a stop that
// came and was not served is raised again first: it then acts as it would have (for the pager's
// handler, giving the terminal back), only later.
class HeldSignals {
 public:
  explicit HeldSignals(std::initializer_list<int> ending, bool hold_stop = false);
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals();

  // Whether the signal descriptor could be made; nothing can be waited for without it.
  scrivel::Status ready() const;
  int fd() const { return fd_.get(); }
  // The first ending signal that came, or 0.
  int ending() const { return ending_; }
  // Whether a stop came that is not yet served; asking serves it.
  bool take_stop();
  // Reads what has come; returns the ending signals that came in this read (SIGCHLD only wakes,
  // and a stop is kept for `take_stop`).
  std::vector<int> take();

 private:
  sigset_t mask_{};
  sigset_t previous_{};
  Descriptor fd_;
  int failure_ = 0;
  int ending_ = 0;
  bool stop_ = false;
};

}  // namespace tinct_scrivel
