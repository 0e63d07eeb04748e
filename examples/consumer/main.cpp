// Opens a virtual HID++ device through the installed library and checks that
// the dispatcher recognises its HID++ reports, then asks the process launcher
// of the same library to start a program that does not exist.
#include "hid/RawDevice.h"
#include "hid/virtual/VirtualBus.h"
#include "hid/virtual/VirtualDeviceModel.h"
#include "hidpp/SimpleDispatcher.h"
#include "misc/Log.h"
// The launcher by the path its headers were first installed under, which
// still works beside launcher/NativeWrapper.h.
#include "native/NativeWrapper.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

// A device that declares HID++ short reports and never answers.
class SilentDevice : public HID::VirtualDeviceModel
{
public:
    // Dropping every report is enough here, since main looks only at the declared reports, the
    // name and the IDs.
    void onReport(HID::VirtualDevice &, std::size_t, const std::vector<uint8_t> &) override {}
};

HID::ReportCollection shortReports()
{
    HID::ReportField field;
    // Six values of 8 bits are the payload; with the report ID in front they make the 7 bytes of a
    // HID++ short report.
    field.count = 6;
    field.size = 8;
    field.usages = HID::ReportField::UsageList{{0xFF00, 0x0001}};
    HID::ReportCollection collection;
    collection.usage = {0xFF00, 0x0001};
    collection.reports[{HID::ReportID::Type::Input, 0x10}] = {field};
    collection.reports[{HID::ReportID::Type::Output, 0x10}] = {field};
    return collection;
}

} // namespace

int main()
{
    Log::init();
    HID::VirtualDeviceInfo info;
    info.name = "consumer";
    info.vendorID = 0x1209;
    info.productID = 0x5201;
    info.manufacturer = "Example";
    info.product = "Receiver";
    info.collections.push_back({shortReports(), false});
    HID::VirtualBus::instance().add(info, std::make_shared<SilentDevice>());

    HIDPP::SimpleDispatcher dispatcher("sim:consumer");
    bool ok = dispatcher.reportInfo().supports(HIDPP::Report::Short);
    std::printf("%s: %04x:%04x, short reports %s\n", dispatcher.name().c_str(),
                dispatcher.vendorID(), dispatcher.productID(), ok ? "found" : "missing");
    if (!ok)
        return 1;

    // The platform's error code: ENOENT, or ERROR_FILE_NOT_FOUND on Windows.
    uint32_t code = TavloNative::NativeWrapper::Win32CreateProcess(
        nullptr, TavloNative::HostString(u"tavlo-none"), false, 0, nullptr, nullptr,
        nullptr);
    std::printf("starting a missing program: error %u\n", static_cast<unsigned>(code));
    return code != 0 ? 0 : 1;
}
