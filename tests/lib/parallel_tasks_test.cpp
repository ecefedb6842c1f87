// SPDX-License-Identifier: MIT
// The task runner: every task runs once, on no more threads than asked, the caller's stop asked
// only on the calling thread and ending the run, and a task's exception thrown to the caller.
#include "parallel_tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace scrivel {
namespace {

TEST(ParallelTasks, EveryTaskRunsOnceOnTheThreadsAsked) {
  for (const unsigned threads : {1u, 2u, 7u, 32u}) {
    // No task, one, fewer tasks than some of the thread counts, and more than all of them.
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{300}}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << count << " tasks");
      // Sized once at construction, since atomics can be neither copied nor moved by a growing
      // vector.
      std::vector<std::atomic<int>> runs(count);
      const bool stopped = run_tasks(count, threads, nullptr, [&](std::size_t i, TaskStop& stop) {
        // In a lambda, ASSERT leaves only that task; its count then stays 0 and fails the check
        // below as well.
        ASSERT_LT(stop.thread(), threads);
        runs[i].fetch_add(1);
      });
      EXPECT_FALSE(stopped);
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    }
  }
}

TEST(ParallelTasks, TheCallersStopIsAskedOnItsThreadAndEndsTheRun) {
  const auto caller = std::this_thread::get_id();
  int asked = 0;
  WorkStop stop = [&] {
    EXPECT_TRUE(std::this_thread::get_id() == caller);
    return ++asked == 3;
  };
  std::atomic<std::size_t> started{0};
  const bool stopped = run_tasks(10'000, 4, &stop, [&](std::size_t, TaskStop& task_stop) {
    started.fetch_add(1);
    while (!task_stop()) std::this_thread::yield();
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(asked, 3) << "not asked again once it said stop";
  EXPECT_LE(started.load(), 4u);
  // `asked` is already 3, so further asks make it 4 or more and the same callable now answers no.
  EXPECT_FALSE(run_tasks(3, 2, &stop, [](std::size_t, TaskStop&) {}))
      << "a run that ends before its stop says so is not stopped";
}

TEST(ParallelTasks, ATaskThatEndsTheRunIsNoStop) {
  std::atomic<std::size_t> ran{0};
  // With one thread the tasks run in order, so 0 to 10 makes exactly 11.
  const bool stopped = run_tasks(1000, 1, nullptr, [&](std::size_t i, TaskStop& stop) {
    ran.fetch_add(1);
    if (i == 10) stop.end();
  });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(ran.load(), 11u);
}

TEST(ParallelTasks, AnExceptionInAnyThreadReachesTheCaller) {
  // With one thread and with several: an exception that escaped a std::thread's function would end
  // the process instead of reaching EXPECT_THROW.
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    EXPECT_THROW(run_tasks(100, threads, nullptr,
                           [](std::size_t i, TaskStop&) {
                             if (i == 50) throw std::runtime_error("task 50");
                           }),
                 std::runtime_error);
  }
}

TEST(ParallelTasks, ThreadsForTheSizeOfTheWork) {
  EXPECT_EQ(threads_for(0, 0, 100), 1u);
  EXPECT_EQ(threads_for(99, 0, 100), 1u);
  // 250 units at 100 a thread make 2 whole shares, capped by the CPUs; 99 make none, yet one
  // thread remains.
  EXPECT_EQ(threads_for(250, 0, 100), std::min(2u, usable_cpus()));
  EXPECT_EQ(threads_for(1ull << 40, 0, 100), usable_cpus());
  EXPECT_EQ(threads_for(1, 6, 100), 6u) << "an explicit ask is kept";
}

}  // namespace
}  // namespace scrivel
