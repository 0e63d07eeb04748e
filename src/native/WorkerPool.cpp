#include "native/WorkerPool.h"

#include "misc/ProcessExit.h"

#include <memory>
#include <system_error>
#include <thread>

namespace TavloNative {

namespace {

// Ends the library's workers when the statics go at exit, where the
// process's threads still run then (misc/ProcessExit.h): bounded, as a
// system may have ended them already. Not on Windows: there a thread that
// ends while the process exits waits for the exit to finish (seen under
// Wine, also for a program's own statics), so the idle workers are left for
// the system to end; the pool is never destroyed, so nothing they touch goes.
struct StopAtExit
{
    ~StopAtExit()
    {
#if !defined(_WIN32)
        if (threadsRunWhileStaticsGo())
            WorkerPool::library().stop(std::chrono::milliseconds(500));
#endif
    }
};

thread_local bool onWorker = false;

} // namespace

WorkerPool &WorkerPool::library()
{
    // Never destroyed: where the system has ended the threads before the
    // statics go (a Windows DLL), it stays as they left it.
    static WorkerPool *pool = new WorkerPool(MaxWorkers, IdleTime);
    static StopAtExit stopAtExit;
    return *pool;
}

WorkerPool::WorkerPool(std::size_t maxWorkers, std::chrono::milliseconds idleTime)
    : _max_workers(maxWorkers), _idle_time(idleTime)
{
}

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::offer(Job &job)
{
    std::unique_lock<std::mutex> lock(_mutex);
    if (_stopping)
        return false;
    if (_idle > _jobs.size()) {
        _jobs.push_back(std::move(job));
        lock.unlock();
        _wake.notify_one();
        return true;
    }
    if (_threads >= _max_workers)
        return false;
    // Kept where a thread that cannot start leaves the job to its caller.
    auto first = std::make_shared<Job>(std::move(job));
    try {
        std::thread([this, first] { work(std::move(*first)); }).detach();
    }
    catch (const std::system_error &) {
        job = std::move(*first);
        return false;
    }
    ++_threads;
    return true;
}

std::size_t WorkerPool::threads() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _threads;
}

void WorkerPool::stop(std::optional<std::chrono::milliseconds> limit)
{
    std::unique_lock<std::mutex> lock(_mutex);
    _stopping = true;
    _wake.notify_all();
    if (onWorker)
        return;
    auto ended = [this] { return _threads == 0; };
    if (limit)
        _ended.wait_for(lock, *limit, ended);
    else
        _ended.wait(lock, ended);
}

void WorkerPool::work(Job job)
{
    onWorker = true;
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        lock.unlock();
        run(job);
        job = {};
        lock.lock();
        ++_idle;
        const bool woken =
            _wake.wait_for(lock, _idle_time, [this] { return _stopping || !_jobs.empty(); });
        --_idle;
        if (_jobs.empty() || !woken)
            break; // stopping, or idle for too long
        job = std::move(_jobs.front());
        _jobs.pop_front();
    }
    // A job handed over while this worker was giving up has another idle
    // worker to go to: offer counts only the idle ones.
    --_threads;
    _ended.notify_all();
}

void WorkerPool::run(Job &job)
{
    job.task();
    if (job.batch)
        job.batch->finished();
}

void WorkBatch::run(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ++_running;
    }
    WorkerPool::Job counted{std::move(job), this};
    if (!_pool || !_pool->offer(counted))
        WorkerPool::run(counted);
}

void WorkBatch::finished()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (--_running == 0)
        _done.notify_all();
}

void WorkBatch::wait()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _done.wait(lock, [this] { return _running == 0; });
}

} // namespace TavloNative
