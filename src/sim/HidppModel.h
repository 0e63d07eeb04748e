#pragma once

#include "sim/Knobs.h"

#include "hid/virtual/VirtualDeviceModel.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace sim {

// The common part of the HID++ models: report framing in the types the
// device has, the request count and the knobs applied to every answer.
class HidppModel : public HID::VirtualDeviceModel
{
public:
    // HID++ report types as flags (the report ids are 0x10, 0x11, 0x12).
    enum ReportTypes : uint8_t
    {
        Short = 1,
        Long = 2,
        VeryLong = 4,
    };

    // Where the model's reports go: the virtual device, perhaps through a
    // receiver.
    class Sink
    {
    public:
        virtual ~Sink() = default;
        virtual void send(std::vector<uint8_t> report, std::chrono::milliseconds delay) = 0;
        // Takes the virtual device the reports go to off the bus, as if
        // unplugged (Knobs::leaving); a sink without one does nothing.
        virtual void unplug() {}
        // The same, marked with `tag` so that withdraw(tag) can take it back
        // while it is not yet due; sinks that cannot take reports back send it.
        virtual void sendWithdrawable(std::vector<uint8_t> report, std::chrono::milliseconds delay, uint64_t)
        {
            send(std::move(report), delay);
        }
        virtual void withdraw(uint64_t) {}
    };

    // The sink of a model attached to a virtual device: its input queue.
    class DeviceSink : public Sink
    {
    public:
        explicit DeviceSink(HID::VirtualDevice &device) : _device(device) {}
        void send(std::vector<uint8_t> report, std::chrono::milliseconds delay) override;
        void unplug() override;
        void sendWithdrawable(std::vector<uint8_t> report, std::chrono::milliseconds delay, uint64_t tag) override;
        void withdraw(uint64_t tag) override;

    private:
        HID::VirtualDevice &_device;
    };

    explicit HidppModel(uint8_t reportTypes);

    void onReport(HID::VirtualDevice &device, std::size_t collection,
                  const std::vector<uint8_t> &report) override;
    // Takes one report as if written to this model; its reports go to `sink`.
    virtual void receive(const std::vector<uint8_t> &report, Sink &sink);

    void setKnobs(const Knobs &knobs);
    Knobs knobs() const;
    // A model switched off takes reports and answers none.
    void setOnline(bool online);
    bool online() const;
    // Reports received so far.
    unsigned requestCount() const;
    // The report types answers may use.
    void setReportTypes(uint8_t types);
    uint8_t reportTypes() const;
    // Set by the receiver that pairs the model: it answers whatever index it
    // is handed, not only 0xFF.
    void setPaired(bool paired);

    // Report id and total length of a type flag; 0 for other values.
    static uint8_t reportID(uint8_t type);
    static std::size_t reportLength(uint8_t type);
    // The type flag of a report id (0x10, 0x11, 0x12), else 0.
    static uint8_t typeOf(uint8_t reportID);
    // Whether `report` is a HID++ report of a known type and its exact length.
    static bool wellFormed(const std::vector<uint8_t> &report);

protected:
    struct Output
    {
        std::vector<uint8_t> report;
        std::chrono::milliseconds delay{0}; // after the answer's latency
        bool answer = true;                 // false: a notification, untouched by faults
        uint64_t tag = 0;                   // a notification Sink::withdraw may take back
    };

    // The model's reaction to one report; runs with the model's lock held.
    virtual std::vector<Output> handle(const std::vector<uint8_t> &request) = 0;

    // A report answering `request`: its first type that is `request`'s own
    // or larger, supported and holds `params` (else the largest supported,
    // the parameters cut); bytes 1 to 3 as given, the parameters zero-filled.
    std::vector<uint8_t> frame(const std::vector<uint8_t> &request, uint8_t byte2, uint8_t byte3,
                               const std::vector<uint8_t> &params) const;
    // The parameter capacity frame() gives an answer of `wanted` bytes.
    std::size_t capacityFor(const std::vector<uint8_t> &request, std::size_t wanted) const;
    // A report of the largest supported type, for notifications.
    std::vector<uint8_t> notification(uint8_t deviceIndex, uint8_t byte2, uint8_t byte3,
                                      const std::vector<uint8_t> &params) const;

    // Whether requests are HID++ 1.0 register requests (for the unrelated
    // error messages of Knobs::interleave).
    virtual bool hidpp10Requests() const;
    // The feature and function `request` calls, for the knobs that name
    // one; nothing for a model without features. Runs with the lock held.
    virtual std::optional<FeatureCall> featureCall(const std::vector<uint8_t> &request) const;

    mutable std::mutex _mutex;
    bool _paired = false;

private:
    uint8_t answerType(uint8_t requestType, std::size_t wanted) const;
    void sendAnswer(const std::vector<uint8_t> &request, std::vector<uint8_t> answer,
                    unsigned number, const std::optional<FeatureCall> &call, const Knobs &knobs,
                    Sink &sink) const;

    uint8_t _report_types;
    Knobs _knobs;
    bool _online = true;
    unsigned _requests = 0;
};

} // namespace sim
