// The library's worker pool: workers kept between batches and ended when
// idle, and a job that finds no free worker run on its caller at once, so
// that nothing ever waits for a worker to come free.
#include "native/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace TavloNative;
using namespace std::chrono_literals;

namespace {

TEST(WorkerPoolThreads, AJobWithNoFreeWorkerRunsOnItsCallerAtOnce)
{
    WorkerPool pool(1, std::chrono::milliseconds(200));
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::thread::id outer, inner;
    {
        WorkBatch batch(&pool);
        batch.run([&] {
            outer = std::this_thread::get_id();
            // A nested batch on the only worker: its job cannot wait for a
            // worker, so it runs here.
            WorkBatch nested(&pool);
            nested.run([&] { inner = std::this_thread::get_id(); });
            nested.wait();
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait(lock, [&] { return release; });
        });
        // Every worker is busy: this one runs on the test's thread.
        std::thread::id here;
        batch.run([&] { here = std::this_thread::get_id(); });
        EXPECT_EQ(here, std::this_thread::get_id());
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        cv.notify_all();
    }
    EXPECT_NE(outer, std::this_thread::get_id());
    EXPECT_EQ(inner, outer);
}

TEST(WorkerPoolThreads, WorkersStayBetweenBatchesAndEndWhenIdle)
{
    WorkerPool pool(4, std::chrono::milliseconds(1000));
    std::atomic<int> done{0};
    {
        WorkBatch batch(&pool);
        for (int i = 0; i < 3; ++i)
            batch.run([&] {
                std::this_thread::sleep_for(10ms);
                ++done;
            });
    }
    EXPECT_EQ(done, 3);
    EXPECT_GE(pool.threads(), 1u);
    // A worker is idle once it is back from its job's last step.
    std::this_thread::sleep_for(100ms);
    const std::size_t before = pool.threads();
    {
        WorkBatch batch(&pool);
        batch.run([&] { ++done; });
    }
    EXPECT_EQ(pool.threads(), before) << "an idle worker takes the next batch's job: no new thread";
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (pool.threads() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pool.threads(), 0u);
}

TEST(WorkerPoolThreads, WithoutAPoolEveryJobRunsOnItsCaller)
{
    int ran = 0;
    WorkBatch batch(nullptr);
    batch.run([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

} // namespace
