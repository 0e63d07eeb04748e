/*
 * Replies to writes with prepared answers, taken in order whatever the written bytes are. The test
 * fills the queue through QueuedAnswerDevice, and the virtual device calls the shared Model, which
 * logs the write and sends the next answer. Unsolicited reports bypass that queue and go straight
 * to the device.
 */
#include "QueuedAnswerDevice.h"

#include "hid/virtual/VirtualDeviceModel.h"

#include <deque>
#include <mutex>

struct QueuedAnswerDevice::Model : HID::VirtualDeviceModel
{
    mutable std::mutex mutex;
    std::size_t inputCollection = 0;
    std::deque<std::vector<Bytes>> answers;
    std::vector<Bytes> written;

    void onReport(HID::VirtualDevice &device, std::size_t, const Bytes &report) override
    {
        std::vector<Bytes> answer;
        std::size_t collection = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            written.push_back(report);
            // The write is already logged here, so written() also shows writes that got no answer.
            if (answers.empty())
                return;
            // Takes the answer out under the lock, so that queueInput() runs below without holding
            // the model's mutex.
            answer = std::move(answers.front());
            answers.pop_front();
            collection = inputCollection;
        }
        for (Bytes &input : answer)
            device.queueInput(collection, std::move(input));
    }
};

QueuedAnswerDevice::QueuedAnswerDevice(bool immediateTimeouts)
    : QueuedAnswerDevice(openingCollections(hidppShortAndLong()), immediateTimeouts)
{
}

namespace {

HID::VirtualDeviceInfo queuedDeviceInfo(std::vector<HID::VirtualCollection> collections)
{
    HID::VirtualDeviceInfo info = busDeviceInfo(std::string(), {}, 0xC0DE);
    info.product = "Queued HID++ device";
    info.collections = std::move(collections);
    return info;
}

} // namespace

QueuedAnswerDevice::QueuedAnswerDevice(std::vector<HID::VirtualCollection> collections,
                                       bool immediateTimeouts)
    : _model(std::make_shared<Model>())
{
    // Input sent to a collection that fails to open could not be read through it, so the first one
    // that opens is used: if only collection 0 fails, the index is 1. If none opens, it stays 0.
    for (std::size_t i = 0; i < collections.size(); ++i)
        if (!collections[i].openFails) {
            _input_collection = i;
            break;
        }
    // Set before the BusDevice exists, so the first write already finds the right collection.
    _model->inputCollection = _input_collection;
    _device = std::make_unique<BusDevice>(queuedDeviceInfo(std::move(collections)), _model,
                                          immediateTimeouts);
}

QueuedAnswerDevice::~QueuedAnswerDevice() = default;

void QueuedAnswerDevice::queueAnswer(std::vector<Bytes> reports)
{
    std::lock_guard<std::mutex> lock(_model->mutex);
    _model->answers.push_back(std::move(reports));
}

void QueuedAnswerDevice::queueUnsolicited(Bytes report, std::chrono::milliseconds delay)
{
    _device->device().queueInput(_input_collection, std::move(report), delay);
}

std::vector<QueuedAnswerDevice::Bytes> QueuedAnswerDevice::written() const
{
    std::lock_guard<std::mutex> lock(_model->mutex);
    return _model->written;
}

std::size_t QueuedAnswerDevice::pendingAnswers() const
{
    std::lock_guard<std::mutex> lock(_model->mutex);
    return _model->answers.size();
}
