/*
 * Holds a test to an exact sequence of requests. expect() appends steps, and each write is
 * compared with the front one: a match sends that step's reports, while a mismatch records a test
 * failure and sets a flag that silences the device for good. The destructor reports the steps left
 * over. One mutex in the shared Model guards the script, the log and the flag.
 */
#include "ScriptedDevice.h"

#include "hid/virtual/VirtualDeviceModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <mutex>

struct ScriptedDevice::Model : HID::VirtualDeviceModel
{
    struct Step
    {
        Bytes request;
        std::vector<Bytes> reports;
    };

    mutable std::mutex mutex;
    std::size_t inputCollection = 0;
    std::deque<Step> script;
    std::vector<Bytes> written;
    bool failed = false;

    void onReport(HID::VirtualDevice &device, std::size_t, const Bytes &report) override
    {
        std::vector<Bytes> answer;
        std::size_t collection = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            written.push_back(report);
            // Later writes are still logged but no longer compared, so one mismatch yields one
            // failure message.
            if (failed)
                return;
            // The whole report must match, length and zero padding included. The empty check comes
            // first because front() needs an element.
            if (script.empty() || script.front().request != report) {
                failed = true;
                ADD_FAILURE() << "unexpected write to the scripted device: " << hex(report)
                              << "\n  expected: "
                              << (script.empty() ? std::string("nothing more")
                                                 : hex(script.front().request));
                return;
            }
            // Moved out before pop_front() destroys the step, then queued after the lock is
            // released.
            answer = std::move(script.front().reports);
            script.pop_front();
            collection = inputCollection;
        }
        for (Bytes &input : answer)
            device.queueInput(collection, std::move(input));
    }
};

ScriptedDevice::ScriptedDevice() : ScriptedDevice(openingCollections(hidppShortAndLong())) {}

ScriptedDevice::ScriptedDevice(std::vector<HID::VirtualCollection> collections)
    : _model(std::make_shared<Model>())
{
    // Picks the first collection that opens, before the list is moved into info below. With none,
    // the index keeps its default 0.
    for (std::size_t i = 0; i < collections.size(); ++i)
        if (!collections[i].openFails) {
            _model->inputCollection = i;
            break;
        }
    HID::VirtualDeviceInfo info = busDeviceInfo(std::string(), {}, 0xC0DE);
    info.product = "Scripted HID++ device";
    info.collections = std::move(collections);
    _device = std::make_unique<BusDevice>(std::move(info), _model);
}

ScriptedDevice::~ScriptedDevice()
{
    std::lock_guard<std::mutex> lock(_model->mutex);
    // After a mismatch the remaining steps could not be consumed, so listing them would only bury
    // the first failure.
    if (_model->failed)
        return;
    for (const Model::Step &step : _model->script)
        ADD_FAILURE() << "expected request never written to the scripted device: "
                      << hex(step.request);
}

ScriptedDevice &ScriptedDevice::expect(Bytes request, std::vector<Bytes> reports)
{
    std::lock_guard<std::mutex> lock(_model->mutex);
    // Returning *this lets calls be chained, and steps are matched in the order they were added.
    _model->script.push_back({std::move(request), std::move(reports)});
    return *this;
}

std::vector<ScriptedDevice::Bytes> ScriptedDevice::written() const
{
    std::lock_guard<std::mutex> lock(_model->mutex);
    return _model->written;
}

std::size_t ScriptedDevice::pending() const
{
    std::lock_guard<std::mutex> lock(_model->mutex);
    return _model->script.size();
}

std::string ScriptedDevice::hex(const Bytes &bytes)
{
    std::string text;
    // Two hex digits and the terminating null need three bytes.
    char byte[4];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        if (!text.empty())
            text += ' ';
        text += byte;
    }
    return text;
}
