#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace TavloNative {

// Runs jobs on up to `maxWorkers` threads of its own, started as jobs come
// and no worker is free. The destructor lets the workers finish every job
// submitted, then joins them. When not even one thread can be started, a job
// runs on the submitting thread; with `maxWorkers` 0 every job waits for
// help().
class WorkerPool
{
public:
    explicit WorkerPool(std::size_t maxWorkers) : _max_workers(maxWorkers) {}
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (std::thread &worker : _workers)
            worker.join();
    }

    // The job's result, or what it threw, through the future.
    template <typename Job>
    auto submit(Job job) -> std::future<decltype(job())>
    {
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto result = task->get_future();
        bool inline_run = false;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _jobs.emplace_back([task] { (*task)(); });
            if (_idle == 0 && _workers.size() < _max_workers) {
                try {
                    _workers.emplace_back([this] { work(); });
                }
                catch (const std::system_error &) {
                    if (_workers.empty()) {
                        _jobs.pop_back();
                        inline_run = true;
                    }
                }
            }
        }
        if (inline_run)
            (*task)();
        else
            _wake.notify_one();
        return result;
    }

    // Runs jobs not yet taken by a worker on the calling thread, until none
    // is left: a thread that would only wait for them works instead.
    void help()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        while (!_jobs.empty()) {
            std::function<void()> job = std::move(_jobs.front());
            _jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            ++_idle;
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            --_idle;
            if (_jobs.empty())
                return; // stopping, and nothing left
            std::function<void()> job = std::move(_jobs.front());
            _jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const std::size_t _max_workers;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _workers;
    std::size_t _idle = 0;
    bool _stopping = false;
};

} // namespace TavloNative
