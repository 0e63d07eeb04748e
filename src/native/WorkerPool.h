#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

namespace TavloNative {

class WorkBatch;

// The library's worker threads, kept from one enumeration to the next so
// that an enumeration starts no thread when workers are idle. At most
// `maxWorkers` live; a worker that has had no job for `idleTime` ends, so a
// host that stays idle carries no thread of the library's. At process exit
// the workers are ended and waited for where the process's threads still
// run then (misc/ProcessExit.h); in a Windows DLL they are left as the
// system ended them.
class WorkerPool
{
public:
    // A job, and the batch to tell once it has run (none: nobody is told).
    // The batch is told by the pool, so that a small job fits its function
    // without a wrapper and hands over without allocating.
    struct Job
    {
        std::function<void()> task;
        WorkBatch *batch = nullptr;
    };

    // Enough for 8 receivers with 6 devices each probed at once: a probe
    // mostly waits for its device's answers.
    static constexpr std::size_t MaxWorkers = 48;
    static constexpr std::chrono::seconds IdleTime{3};

    // The library's pool; never destroyed.
    static WorkerPool &library();

    WorkerPool(std::size_t maxWorkers, std::chrono::milliseconds idleTime);
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;
    // Ends the workers, waiting for each to finish its job.
    ~WorkerPool();

    // Hands the job to an idle worker, or to a new one while fewer than
    // maxWorkers live. False when every worker is busy (or no thread can be
    // started): the job was not taken, and the caller runs it itself, so a
    // caller never waits for a worker to come free. A job must not throw.
    bool offer(Job &job);
    // Runs the job here and tells its batch.
    static void run(Job &job);

    // The threads alive now.
    std::size_t threads() const;

    // Ends every worker once its job is done; no job is taken after it.
    // Waits for them unless this is a worker itself, at most `limit` when
    // given: at exit a system may have ended them already.
    void stop(std::optional<std::chrono::milliseconds> limit = std::nullopt);

private:
    void work(Job job);

    const std::size_t _max_workers;
    const std::chrono::milliseconds _idle_time;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _ended;
    std::deque<Job> _jobs; // handed over, each to one of the idle workers
    std::size_t _threads = 0;
    std::size_t _idle = 0;
    bool _stopping = false;
};

// The jobs of one caller: each runs on a worker of the pool, or on the
// caller at once when the pool has none free (or there is no pool: a thread
// that holds a device session, which must not wait for workers). wait()
// returns once every job has run; it is called by the destructor too.
class WorkBatch
{
public:
    explicit WorkBatch(WorkerPool *pool) : _pool(pool) {}
    WorkBatch(const WorkBatch &) = delete;
    WorkBatch &operator=(const WorkBatch &) = delete;
    ~WorkBatch() { wait(); }

    // An exception of the job is the job's to keep: it must not throw.
    void run(std::function<void()> job);
    void wait();

private:
    friend class WorkerPool;
    // One job of the batch has run.
    void finished();

    WorkerPool *_pool;
    std::mutex _mutex;
    std::condition_variable _done;
    std::size_t _running = 0;
};

} // namespace TavloNative
