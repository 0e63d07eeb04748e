// Raw input reports from a device into HIDPP::Report and the dispatcher:
// reading, matching responses and notifications, HID++ 1.0 and 2.0 error
// messages with their extra data, event handlers and listening.
//
// Input: a flags byte (bit 0: all logging on, bits 1-2: collection set), an
// action count and 5 bytes per action, then the device's input reports, each
// a length byte and that many bytes. All reports are queued before the first
// action; the actions run one after another on the dispatcher.

#include "support/FuzzDevice.h"
#include "support/FuzzEnvironment.h"
#include "support/FuzzInput.h"

#include "hidpp/SimpleDispatcher.h"
#include "hidpp10/Error.h"
#include "hidpp20/Error.h"

#include <algorithm>
#include <list>
#include <memory>

namespace {

struct Action
{
    uint8_t kind, a, b, c, d;
};

int timeoutOf(uint8_t d)
{
    static const int timeouts[] = {0, 1, 500, -1};
    return timeouts[d % 4];
}

// What every report that came through the dispatcher must be.
void checkReport(const HIDPP::Report &report)
{
    const auto &bytes = report.bytes();
    if (bytes.size() != HIDPP::Report::reportLength(report.type()))
        fuzz::finding("report of the wrong length for its type");
    std::vector<uint8_t> extra;
    uint8_t feature, code;
    unsigned function, softwareID;
    if (report.isHIDPP20Error(&feature, &function, &softwareID, &code, &extra)) {
        if (function > 15 || softwareID > 15)
            fuzz::finding("function or software id out of range");
        if (extra.size() + 6 > bytes.size() || (!extra.empty() && extra.back() == 0))
            fuzz::finding("extra data of an error message");
        if (!std::equal(extra.begin(), extra.end(), bytes.begin() + 6))
            fuzz::finding("extra data differs from the report");
    }
}

// HIDPP::Report straight from the bytes.
void parseReport(const std::vector<uint8_t> &raw)
{
    try {
        HIDPP::Report report{std::vector<uint8_t>(raw)};
        if (report.bytes() != raw)
            fuzz::finding("report changed its bytes");
        checkReport(report);
        uint8_t subID, address, code;
        report.isHIDPP10Error(&subID, &address, &code);
        report.isHIDPP10Error(nullptr, nullptr, nullptr);
        report.isHIDPP20Error(nullptr, nullptr, nullptr, nullptr, nullptr);
        if (std::distance(report.parametersBegin(), report.parametersEnd()) !=
            static_cast<long>(raw.size() - HIDPP::Report::HeaderLength))
            fuzz::finding("parameter area");
    }
    catch (const HIDPP::Report::InvalidReportID &) {
    }
    catch (const HIDPP::Report::InvalidReportLength &) {
    }
}

void run(HIDPP::SimpleDispatcher &dispatcher, const std::vector<Action> &actions)
{
    using HIDPP::DeviceIndex;
    using HIDPP::Report;
    // A handler that left by returning false is gone from the dispatcher;
    // only the others may be removed.
    struct Handler
    {
        HIDPP::Dispatcher::listener_iterator it;
        std::shared_ptr<bool> gone;
    };
    std::list<Handler> handlers;
    for (const Action &act : actions) {
        try {
            switch (act.kind % 8) {
            case 0:
                checkReport(dispatcher.readReport(timeoutOf(act.d)));
                break;
            case 1: {
                // HID++ 2.0 request and its response.
                Report request(act.d & 0x10 ? Report::Long : Report::Short,
                               static_cast<DeviceIndex>(act.a), act.b, act.c >> 4, act.c & 0x0F);
                Report response = dispatcher.sendRequest(std::move(request))->wait(timeoutOf(act.d));
                checkReport(response);
                if (response.deviceIndex() != act.a || response.featureIndex() != act.b ||
                    response.address() != act.c)
                    fuzz::finding("response does not match its request");
                break;
            }
            case 2: {
                // HID++ 1.0 register request.
                Report request(Report::Short, static_cast<DeviceIndex>(act.a), act.b, act.c);
                Report response = dispatcher.sendRequest(std::move(request))->wait(timeoutOf(act.d));
                checkReport(response);
                if (response.deviceIndex() != act.a || response.subID() != act.b ||
                    response.address() != act.c)
                    fuzz::finding("register response does not match its request");
                break;
            }
            case 3: {
                Report note = dispatcher.expectNotification(static_cast<DeviceIndex>(act.a), act.b)
                                  ->wait(timeoutOf(act.d));
                checkReport(note);
                if (note.deviceIndex() != act.a || note.subID() != act.b)
                    fuzz::finding("notification does not match");
                break;
            }
            case 4: {
                // A handler that stays for `c` calls, then leaves.
                const uint8_t a = act.a, b = act.b;
                const unsigned stay = act.c % 4;
                auto seen = std::make_shared<unsigned>(0);
                auto gone = std::make_shared<bool>(false);
                auto it = dispatcher.addEventHandler(
                    static_cast<DeviceIndex>(a), b, [a, b, stay, seen, gone](const Report &r) {
                        if (*gone)
                            fuzz::finding("handler called after it left");
                        if (r.deviceIndex() != a || r.subID() != b)
                            fuzz::finding("handler called for another key");
                        checkReport(r);
                        *gone = ++*seen > stay;
                        return !*gone;
                    });
                handlers.push_back({it, gone});
                break;
            }
            case 5:
                dispatcher.listenForEvents();
                break;
            case 6:
                dispatcher.interruptRead();
                checkReport(dispatcher.readReport(timeoutOf(act.d)));
                break;
            case 7:
                // Removes the oldest handler still registered.
                for (auto h = handlers.begin(); h != handlers.end(); h = handlers.erase(h)) {
                    if (!*h->gone) {
                        *h->gone = true;
                        dispatcher.removeEventHandler(h->it);
                        handlers.erase(h);
                        break;
                    }
                }
                break;
            }
        }
        catch (const HIDPP::Dispatcher::TimeoutError &) {
        }
        catch (const HIDPP10::Error &e) {
            e.what();
        }
        catch (const HIDPP20::Error &e) {
            e.what();
            if (e.data().size() > HIDPP::Report::MaxReportLength)
                fuzz::finding("error data too long");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUpEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t flags = in.byte();
    fuzz::setLogging(flags & 1);

    std::vector<Action> actions(in.byte() % 12 + 1);
    for (Action &a : actions)
        a = {in.byte(), in.byte(), in.byte(), in.byte(), in.byte()};

    std::vector<std::vector<uint8_t>> reports;
    while (!in.empty())
        reports.push_back(in.counted(70)); // a few longer than any report: cut by the read
    for (const auto &raw : reports)
        parseReport(raw);

    fuzz::Device device("fuzz-reports", fuzz::hidppCollections(flags >> 1), nullptr);
    for (auto &raw : reports)
        device.device().queueInput(std::move(raw));
    {
        HIDPP::SimpleDispatcher dispatcher(device.path().c_str());
        run(dispatcher, actions);
    }
    return 0;
}
