/*
 * Drives the engine's main-thread queue from both sides: worker threads post lambdas while the
 * test thread runs the frames that drain it, and a queued lambda posts another from inside a
 * drain. Results land in locals captured by reference, so frames must run until the lambdas have
 * finished, before those locals go out of scope.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "support/World.h"

namespace memoria {
namespace {

TEST(MainThreadQueue, ActionsFromManyThreadsRunOnTheMainThreadInOrderPerThread) {
  testing::World world;
  world.OpenEmptyScene();
  const auto mainThread = std::this_thread::get_id();
  constexpr int kThreads = 6, kPerThread = 300;
  std::map<int, std::vector<int>> seen;  // touched on the main thread only
  bool offMain = false;

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        world.engine.mainThread().Enqueue([&, t, i] {
          offMain |= std::this_thread::get_id() != mainThread;
          // No lock is needed because this runs inside Frame() on the test thread, which also
          // reads the map between frames.
          seen[t].push_back(i);
        });
    });
  // Frames run while the producers are still queueing.
  while (seen.size() < kThreads || std::any_of(seen.begin(), seen.end(), [](auto& p) { return p.second.size() < kPerThread; })) {
    world.run.Frame();
    // A lost action would keep the loop waiting forever; the cap turns that into a failed size
    // check below.
    if (world.engine.time().frameCount() > 100000) break;
  }
  for (auto& th : threads) th.join();
  world.run.Frame();

  EXPECT_FALSE(offMain);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads));
  for (const auto& [t, order] : seen) {
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kPerThread)) << "thread " << t;
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i) << "thread " << t;
  }
}

TEST(MainThreadQueue, ActionQueuedWhileDrainingRunsNextFrame) {
  testing::World world;
  world.OpenEmptyScene();
  int runs = 0;
  world.engine.mainThread().Enqueue([&] {
    ++runs;
    // Posted while the queue is being drained. Draining until empty would make runs 2 in the first
    // frame, and an action that re-posts itself would never let the frame end.
    world.engine.mainThread().Enqueue([&] { ++runs; });
  });
  world.run.Frame();
  EXPECT_EQ(runs, 1);
  world.run.Frame();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace memoria
