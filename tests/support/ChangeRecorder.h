#pragma once

// What a device-change subscription reports, as "+PATH INDEX NAME" for an
// arrival, "-PATH INDEX NAME" for a removal and "~PATH INDEX LEVEL% VOLTAGE mV
// status STATUS" for a battery change (the index in decimal), with a way for
// the test thread to wait for it.
//
//   #include "support/ChangeRecorder.h"
//
//   ChangeRecorder changes;
//   auto subscription = TavloNative::HIDPPWrapper::SubscribeDeviceChanges(changes.handler());
//   ASSERT_TRUE(changes.waitFor(1));
//   EXPECT_THAT(changes.lines(), ElementsAre("+sim:mouse 255 Fjell Mouse"));

#include "native/DeviceChangeSubscription.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ChangeRecorder
{
public:
    // `also` runs after each change is kept, on the subscription's thread.
    TavloNative::DeviceChangeSubscription::Handler handler(std::function<void(const std::string &)> also = {})
    {
        return [this, also](TavloNative::DeviceChangedCallbackType type, const TavloNative::HostString &path,
                            uint8_t index, const std::shared_ptr<TavloNative::DeviceInfo> &device) {
            std::string line = (type == TavloNative::DeviceChangedCallbackType::DeviceAdded ? "+" : "-") +
                               path.ToUtf8() + " " + std::to_string(index) + " " + device->Name.ToUtf8();
            if (type == TavloNative::DeviceChangedCallbackType::BatteryChanged) {
                const TavloNative::BatteryInfo &b = *device->BatteryInfo;
                line = "~" + path.ToUtf8() + " " + std::to_string(index) + " " + std::to_string(b.Level) + "% " +
                       std::to_string(b.Voltage) + " mV status " + std::to_string(int(b.ChargeStatus));
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
                thread_ = std::this_thread::get_id();
            }
            cv_.notify_all();
            if (also)
                also(line);
        };
    }

    // Waits up to ten seconds until `count` changes have come.
    bool waitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return lines_.size() >= count; });
    }

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    // The thread of the last call.
    std::thread::id thread() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return thread_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    std::thread::id thread_;
};
