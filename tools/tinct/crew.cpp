// SPDX-License-Identifier: MIT
// Helper threads on pthreads with small stacks, as many as the address space has room for, and
// a crew whose threads set up their repositories while the caller sets up its own.
#include "crew.hpp"

#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Theme>

#include <KSyntaxHighlighting/Repository>

#include <QString>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <string>

namespace tinct {
namespace {

namespace ksh = KSyntaxHighlighting;

// A worker's stack. The default is what `ulimit -s` says (8 MiB, usually), reserved for every
// thread, which counts against an address-space limit (ulimit -v). Highlighting does not
// recurse deeply: PCRE2 keeps its backtracking on the heap and Qt's JIT stack is a heap block,
// so a worker touches a small part of this stack, with the JIT and without (bench/README.md).
constexpr std::size_t kWorkerStack = 256 << 10;
// What else a worker costs in address space: glibc reserves 64 MiB for each thread's malloc
// arena, and the repository, the chunks it holds and the JIT stack take a few more.
constexpr std::size_t kWorkerAddressSpace = kWorkerStack + (64 << 20) + (16 << 20);
// Room kept for the stitching pass and the output under an address-space limit.
constexpr std::size_t kPassAddressSpace = 64 << 20;

// Starts up to `count` threads running `body(argument)`, with workers' stacks; fewer when the
// system has no more threads to give.
std::vector<pthread_t> start_threads(std::size_t count, void* (*body)(void*), void* argument) {
  std::vector<pthread_t> threads;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return threads;
  ::pthread_attr_setstacksize(&attributes, kWorkerStack);
  threads.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    pthread_t thread;
    if (::pthread_create(&thread, &attributes, body, argument) != 0) break;
    threads.push_back(thread);
  }
  ::pthread_attr_destroy(&attributes);
  return threads;
}

void* run_worker(void* work) {
  work_on(*static_cast<Work*>(work));
  return nullptr;
}

}  // namespace

// What the crew's threads share: the file being worked on, if any, and its free seats.
struct CrewState {
  std::mutex mutex;
  std::condition_variable posted;  // a file came, or the crew is stopping
  std::condition_variable left;    // a thread is through with its file
  Work* work = nullptr;
  std::uint64_t serial = 0;  // counts the files posted
  std::size_t seats = 0;     // threads the file may still take
  std::size_t aboard = 0;    // threads at the file
  std::string primed;        // the definition the next file is likely to need
  std::uint64_t primings = 0;
  bool stop = false;
  std::vector<pthread_t> threads;
};

namespace {

// Loads the definition `name` and those it includes into `repository`, ready for a file.
void load_definition(ksh::Repository& repository, const std::string& name) {
  const auto definition = repository.definitionForName(QString::fromStdString(name));
  if (definition.isValid()) format_ids(definition);
}

// A crew's thread: its repository first, then every file it finds a seat at, each once, and
// every definition it is told of ahead of the file.
void serve(CrewState& crew) {
  std::optional<ksh::Repository> repository;
  try {
    repository.emplace();
  } catch (const std::bad_alloc&) {
    return;  // one helper fewer: the pass does what no one takes
  }
  std::uint64_t seen = 0, primed = 0;
  for (;;) {
    Work* work = nullptr;
    std::string definition;
    {
      std::unique_lock lock(crew.mutex);
      crew.posted.wait(lock, [&crew, seen, primed] {
        return crew.stop || (crew.work != nullptr && crew.serial != seen && crew.seats > 0) ||
               crew.primings != primed;
      });
      if (crew.stop) return;
      if (crew.work != nullptr && crew.serial != seen && crew.seats > 0) {
        seen = crew.serial;
        crew.seats -= 1;
        crew.aboard += 1;
        work = crew.work;
      } else {
        primed = crew.primings;
        definition = crew.primed;
      }
    }
    if (work == nullptr) {
      try {
        load_definition(*repository, definition);
      } catch (const std::bad_alloc&) {
        // Loaded when the file comes, or not at all.
      }
      continue;
    }
    work_on(*repository, *work);
    const std::lock_guard lock(crew.mutex);
    crew.aboard -= 1;
    crew.left.notify_all();
  }
}

void* run_crew_member(void* crew) {
  serve(*static_cast<CrewState*>(crew));
  return nullptr;
}

}  // namespace

std::size_t workers_with_room(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  std::size_t pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
    if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages == 0) return 0;  // the size in use cannot be known: no risk taken
  const std::size_t used = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t cap = static_cast<std::size_t>(limit.rlim_cur);
  if (used + kPassAddressSpace >= cap) return 0;
  return std::min(wanted, (cap - used - kPassAddressSpace) / kWorkerAddressSpace);
}

Workers::~Workers() {
  give_up(work_, 0);
  for (const pthread_t thread : threads_) ::pthread_join(thread, nullptr);
  if (crew_ == nullptr) return;
  CrewState& crew = crew_->state();
  std::unique_lock lock(crew.mutex);
  crew.work = nullptr;
  crew.seats = 0;
  crew.left.wait(lock, [&crew] { return crew.aboard == 0; });
}

void Workers::start(std::size_t count) {
  if (crew_ == nullptr) {
    threads_ = start_threads(count, run_worker, &work_);
    return;
  }
  CrewState& crew = crew_->state();
  const std::lock_guard lock(crew.mutex);
  crew.work = &work_;
  crew.serial += 1;
  crew.seats = count;
  crew.posted.notify_all();
}

Crew::Crew(std::size_t threads) : state_(std::make_unique<CrewState>()) {
  // Qt 5 takes the first thread that asks for its thread data for the application's main
  // thread, and clears that at the thread's end: this one asks before any helper can.
  QThread::currentThread();
  // Default formats and themes share data set up on first use; set up here, before the
  // helpers, it is there for all of them without a race detector taking the set-up for one.
  {
    const ksh::Format format;
    const ksh::Theme theme;
    const ksh::State state;
  }
  state_->threads = start_threads(workers_with_room(threads), run_crew_member, state_.get());
}

Crew::~Crew() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->stop = true;
    state_->posted.notify_all();
  }
  for (const pthread_t thread : state_->threads) ::pthread_join(thread, nullptr);
}

std::size_t Crew::size() const {
  return state_->threads.size();
}

void Crew::prime(const ksh::Definition& definition) const {
  if (!definition.isValid() || state_->threads.empty()) return;
  std::string name = definition.name().toStdString();
  const std::lock_guard lock(state_->mutex);
  state_->primed = std::move(name);
  state_->primings += 1;
  state_->posted.notify_all();
}

}  // namespace tinct
