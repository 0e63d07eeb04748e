#pragma once

// A dispatcher in front of another that records the time limit of every wait,
// so tests can check the limits a caller chooses without sleeping through
// them (the device behind answers, or times out, at once).
//
//   #include "support/RecordingDispatcher.h"
//
//   QueuedAnswerDevice dev;
//   HIDPP::SimpleDispatcher inner(dev.path().c_str());
//   RecordingDispatcher dispatcher(&inner);
//   HIDPP20::Device device(&dispatcher, HIDPP::DeviceIndex::Direct);
//   EXPECT_EQ(dispatcher.waits().at(0), (RecordingDispatcher::Wait{Request, 500}));

#include "Descriptors.h"

#include "hidpp/Dispatcher.h"

#include <memory>
#include <vector>

class RecordingDispatcher : public HIDPP::Dispatcher
{
public:
    enum Kind
    {
        Request,
        Notification,
    };
    struct Wait
    {
        Kind kind;
        int timeout;
        bool operator==(const Wait &other) const
        {
            return kind == other.kind && timeout == other.timeout;
        }
    };

    // Takes the report types from `descriptor`; by default short and long
    // reports (what QueuedAnswerDevice carries).
    explicit RecordingDispatcher(HIDPP::Dispatcher *inner,
                                 const HID::ReportDescriptor &descriptor = shortAndLong())
        : _inner(inner)
    {
        checkHIDPPReports(descriptor);
    }

    const std::vector<Wait> &waits() const { return *_waits; }
    std::size_t notificationsExpected() const { return _notifications; }

    uint16_t vendorID() const override { return _inner->vendorID(); }
    uint16_t productID() const override { return _inner->productID(); }
    std::string name() const override { return _inner->name(); }
    HID::Bus bus() const override { return _inner->bus(); }
    unsigned softwareIDFor(HIDPP::DeviceIndex index) override { return _inner->softwareIDFor(index); }
    void sendReport(const HIDPP::Report &report) override { _inner->sendReport(report); }
    std::unique_ptr<AsyncReport> sendRequest(HIDPP::Report &&request) override
    {
        return std::make_unique<Recorded>(_inner->sendRequest(std::move(request)), Request,
                                          _waits);
    }
    std::unique_ptr<AsyncReport> expectNotification(HIDPP::DeviceIndex index,
                                                    uint8_t subID) override
    {
        ++_notifications;
        return std::make_unique<Recorded>(_inner->expectNotification(index, subID), Notification,
                                          _waits);
    }
    std::unique_ptr<AsyncReport> expectNotificationFromAny(uint8_t subID) override
    {
        ++_notifications;
        return std::make_unique<Recorded>(_inner->expectNotificationFromAny(subID), Notification,
                                          _waits);
    }

    // Handlers see the reports that the dispatcher behind reads.
    listener_iterator addEventHandler(HIDPP::DeviceIndex index, uint8_t subID,
                                      const EventHandler &handler) override
    {
        return _inner->addEventHandler(index, subID, handler);
    }
    listener_iterator addEventHandlerFromAny(uint8_t subID, const EventHandler &handler) override
    {
        return _inner->addEventHandlerFromAny(subID, handler);
    }
    void removeEventHandler(listener_iterator it) override { _inner->removeEventHandler(it); }

    static HID::ReportDescriptor shortAndLong() { return descriptors::receiverHIDPP(); }

private:
    class Recorded : public AsyncReport
    {
    public:
        Recorded(std::unique_ptr<AsyncReport> inner, Kind kind,
                 std::shared_ptr<std::vector<Wait>> waits)
            : _inner(std::move(inner)), _kind(kind), _waits(std::move(waits))
        {
        }
        HIDPP::Report wait(int timeout) override
        {
            _waits->push_back({_kind, timeout});
            return _inner->wait(timeout);
        }
        HIDPP::Report wait() override { return wait(-1); }

    private:
        std::unique_ptr<AsyncReport> _inner;
        Kind _kind;
        std::shared_ptr<std::vector<Wait>> _waits;
    };

    HIDPP::Dispatcher *_inner;
    std::shared_ptr<std::vector<Wait>> _waits = std::make_shared<std::vector<Wait>>();
    std::size_t _notifications = 0;
};
