// SPDX-License-Identifier: MIT
// The helper threads that highlight a file's chunks: a crew started ahead of the text, or
// threads started for one file, and the workers of one file on either.
#pragma once

#include <KSyntaxHighlighting/Definition>

#include <pthread.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "chunk_work.hpp"

namespace tinct {

struct CrewState;

// Helper threads started ahead of the highlighting: each sets up a syntax repository of its
// own while the caller sets up its own, so that they are ready when the text is. They wait
// for files to help with and go with the crew, which stops and joins them.
class Crew {
 public:
  explicit Crew(std::size_t threads);
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew();

  // The threads that could be started (fewer under an address-space limit, say).
  std::size_t size() const;
  // Has the threads load `definition` now, ahead of the file that needs it.
  void prime(const KSyntaxHighlighting::Definition& definition) const;
  CrewState& state() const { return *state_; }

 private:
  std::unique_ptr<CrewState> state_;
};

// How many of `wanted` workers the address space has room for. Without a limit that is all of
// them: only what they touch counts then, and that is bounded by the chunks in flight.
std::size_t workers_with_room(std::size_t wanted);

// The workers of one file, stopped when it goes, however the pass ends: threads of its own,
// joined then, or seats in a crew, whose threads are waited for until they leave the file.
class Workers {
 public:
  Workers(Work& work, const Crew* crew) : work_(work), crew_(crew) {}
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers();

  // Starts `count` workers on the file: threads of its own, or seats in the crew.
  void start(std::size_t count);

 private:
  Work& work_;
  const Crew* crew_;
  std::vector<pthread_t> threads_;
};

}  // namespace tinct
