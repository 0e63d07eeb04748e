// The fields every device of a scenario has, its collections, and the plain
// device, which has nothing else.

#include "sim/ScenarioReaders.h"

#include "hid/ReportRouting.h"
#include "misc/Excerpt.h"
#include "sim/Collections.h"
#include "sim/HidppModel.h"
#include "sim/PlainDevice.h"

#include <cstdio>

namespace sim {

namespace {

// The array test comes first, so an object with two members is not mistaken for a pair.
HID::Usage readUsage(const ScenarioNode &node)
{
    if (!node.value().is_array() || node.size() != 2)
        node.fail("expected a usage [page, id]");
    return {uint16_t(node.element(0).number(0xFFFF)), uint16_t(node.element(1).number(0xFFFF))};
}

// A collection's model as "tavlo hid --descriptor --json" shows it (and tavlo
// record writes a collection that has no name here):
// {"usage_page": P, "usage": U, "reports": [{"type": "Input", "id": N,
//  "fields": [{"flags": F, "count": C, "size": S, "usages": [[page, id]]}]}]},
// a field's "range": [[page, first], [page, last]] in place of "usages".
HID::ReportCollection readCollectionModel(const ScenarioNode &node)
{
    // "openFails" is allowed here although this function does not read it: readCollection() takes
    // it from the same node.
    node.allowOnly({"usage_page", "usage", "reports", "openFails"});
    HID::ReportCollection collection;
    collection.usage = {uint16_t(node.member("usage_page").number(0xFFFF)),
                        uint16_t(node.member("usage").number(0xFFFF))};
    const ScenarioNode reports = node.member("reports");
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const ScenarioNode r = reports.element(i);
        r.allowOnly({"type", "id", "fields"});
        HID::ReportID id;
        id.type = r.member("type").choice<HID::ReportID::Type>({{"Input", HID::ReportID::Type::Input},
                                                                {"Output", HID::ReportID::Type::Output},
                                                                {"Feature", HID::ReportID::Type::Feature}});
        id.id = uint32_t(r.member("id").number(0xFF));
        // Must come before the access by operator[] below, which creates the entry and would make
        // every report look like a repeat. The key holds type and id together.
        if (collection.reports.count(id))
            r.member("id").fail("report listed twice");
        // Creates the report even if its "fields" list turns out empty, so the id still counts as
        // present in the collection.
        std::vector<HID::ReportField> &fields = collection.reports[id];
        const ScenarioNode list = r.member("fields");
        for (std::size_t k = 0; k < list.size(); ++k) {
            const ScenarioNode f = list.element(k);
            f.allowOnly({"flags", "count", "size", "usages", "range"});
            HID::ReportField field;
            field.flags = HID::ReportField::Flags(uint32_t(f.numberOr<uint32_t>("flags", 0, 0xFFFFFFFF)));
            field.count = f.numberOr<uint32_t>("count", 0, 0xFFFFFFFF);
            field.size = f.numberOr<uint32_t>("size", 0, 0xFFFFFFFF);
            // A field carries its usages as a first-to-last range or as a list. The range is
            // looked at first, which is where having both is caught; with neither, usages keeps
            // its default.
            if (auto range = f.optional("range")) {
                if (f.has("usages"))
                    f.fail("a field has \"usages\" or a \"range\", not both");
                if (!range->value().is_array() || range->size() != 2)
                    range->fail("expected [[page, first], [page, last]]");
                field.usages = HID::ReportField::UsageRange{readUsage(range->element(0)), readUsage(range->element(1))};
            } else if (auto usages = f.optional("usages")) {
                HID::ReportField::UsageList ids;
                for (std::size_t u = 0; u < usages->size(); ++u)
                    ids.push_back(readUsage(usages->element(u)));
                field.usages = std::move(ids);
            }
            fields.push_back(std::move(field));
        }
    }
    return collection;
}

// "hidpp-short", {"type": "keyboard", "reportId": 1, "openFails": true}, or a
// model of its own.
HID::VirtualCollection readCollection(const ScenarioNode &node, uint8_t ff43Set)
{
    if (node.has("usage_page")) {
        HID::VirtualCollection c;
        c.descriptor = readCollectionModel(node);
        c.openFails = node.boolOr("openFails", false);
        return c;
    }
    std::string type;
    uint8_t reportId = 0;
    bool openFails = false;
    if (node.value().is_string()) {
        type = node.string();
    } else {
        node.allowOnly({"type", "reportId", "openFails"});
        type = node.member("type").string();
        reportId = node.numberOr<uint8_t>("reportId", 0, 0xFF);
        if (auto f = node.optional("openFails"))
            openFails = f->boolean();
    }
    HID::VirtualCollection c;
    c.openFails = openFails;
    if (type == "hidpp-short")
        c.descriptor = Collections::hidppShort();
    else if (type == "hidpp-long")
        c.descriptor = Collections::hidppLong();
    else if (type == "hidpp-verylong")
        c.descriptor = Collections::hidppVeryLong();
    else if (type == "ff43-short")
        c.descriptor = Collections::ff43Short(ff43Set);
    else if (type == "ff43-long")
        c.descriptor = Collections::ff43Long(ff43Set);
    else if (type == "ff43-verylong")
        c.descriptor = Collections::ff43VeryLong(ff43Set);
    else if (type == "keyboard")
        c.descriptor = Collections::keyboard(reportId);
    else if (type == "mouse")
        c.descriptor = Collections::mouse(reportId);
    else if (type == "consumer")
        c.descriptor = Collections::consumer(reportId);
    else
        node.fail("unknown collection type " + Excerpt::quoted(type) +
                  " (hidpp-short, hidpp-long, hidpp-verylong, ff43-short, ff43-long, "
                  "ff43-verylong, keyboard, mouse, consumer)");
    if (node.has("reportId") && type != "keyboard" && type != "mouse" && type != "consumer")
        node.member("reportId").fail("only keyboard, mouse and consumer collections take a "
                                     "report id (the HID++ ones have theirs)");
    return c;
}

// A tolerant look at the type for the first pass of readCollectionList(). A malformed element
// gives an empty string instead of an error, since readCollection() reads the same element later
// and reports what is wrong with it.
std::string collectionType(const ScenarioNode &node)
{
    if (node.value().is_string())
        return node.string();
    if (node.value().is_object() && node.value().contains("type") &&
        node.value()["type"].is_string())
        return node.value()["type"].get<std::string>();
    return {};
}

std::vector<HID::VirtualCollection> readCollectionList(const ScenarioNode &list)
{
    // The 0xFF43 usages carry the set of every 0xFF43 report type present.
    uint8_t ff43Set = 0;
    // This needs a pass of its own: the usage of an early collection depends on those that follow.
    // For ff43-short and ff43-long the set is 1 | 2 = 3, and both collections are built with 3.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string type = collectionType(list.element(i));
        if (type == "ff43-short")
            ff43Set |= 1;
        else if (type == "ff43-long")
            ff43Set |= 2;
        else if (type == "ff43-verylong")
            ff43Set |= 4;
    }
    std::vector<HID::VirtualCollection> collections;
    // A report id belongs to one collection, as opening the device demands:
    // a clash is named here, in the file's words.
    HID::ReportRouting routing;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ScenarioNode element = list.element(i);
        collections.push_back(readCollection(element, ff43Set));
        // The reports are compared with the collections already in the routing, and this one is
        // added only after the loop. The lookup goes by id alone, so an input report in one
        // collection clashes with an output report of the same id in another.
        for (const auto &report : collections.back().descriptor.reports) {
            const std::size_t *owner = routing.find(report.first.id);
            if (!owner || *owner == i)
                continue;
            // The error points at "reportId" when the file sets one, as that is the value to
            // change; otherwise the id comes from the type or the model, and the element itself is
            // named.
            const ScenarioNode at = element.has("reportId") ? element.member("reportId") : element;
            char hex[8];
            // The mask keeps the text at two hex digits, e.g. "0x01", which with its end mark fits
            // the buffer.
            std::snprintf(hex, sizeof hex, "0x%02X", unsigned(report.first.id & 0xFF));
            at.fail("report id " + std::string(hex) + " is already used by " + list.name() + "[" +
                    std::to_string(*owner) + "]; each collection needs its own");
        }
        routing.add(collections.back().descriptor, i);
    }
    // Reached by an explicit empty list; a device that leaves the key out gets its fallback and
    // does not come here.
    if (collections.empty())
        list.fail("a device needs at least one collection");
    return collections;
}

} // namespace

// The keys shared by all kinds of device. Kinds with more fields join their own list to this one
// before they check the node.
const ScenarioNode::Keys IdentityFields = {"kind",    "name",        "vendorId", "productId",
                                           "manufacturer", "product", "collections", "bus"};

// Only "name" is required. The caller supplies the default product id and product string, so that
// each kind of device has its own; the other defaults are the same for all.
void readIdentity(const ScenarioNode &node, HID::VirtualDeviceInfo &info, uint16_t productId,
                  const char *product)
{
    const ScenarioNode name = node.member("name");
    info.name = name.string();
    if (info.name.empty())
        name.fail("the name must not be empty");
    for (const char c : info.name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            name.fail("control characters are not allowed in a name (it becomes the path)");
    info.vendorID = node.numberOr<uint16_t>("vendorId", 0x1209, 0xFFFF);
    info.productID = node.numberOr<uint16_t>("productId", productId, 0xFFFF);
    info.manufacturer = node.nameOr("manufacturer", "Fjell");
    info.product = node.nameOr("product", product);
    // Without "bus" the default of VirtualDeviceInfo stays.
    if (auto b = node.optional("bus"))
        info.bus = b->choice<HID::Bus>({{"usb", HID::Bus::USB}, {"bluetooth", HID::Bus::Bluetooth}});
}

std::vector<HID::VirtualCollection> readCollections(const ScenarioNode &device,
                                                    std::vector<HID::VirtualCollection> fallback)
{
    // A list in the file replaces the fallback as a whole. To add a keyboard to a HID++ device,
    // the HID++ collections must be listed too.
    if (auto list = device.optional("collections"))
        return readCollectionList(*list);
    return fallback;
}

// Works out the HID++ report types from the usages, so collections given by name and by full model
// count alike. The result is 0 if there is no HID++ collection, which callers can use as a test.
uint8_t reportTypesOf(const std::vector<HID::VirtualCollection> &collections)
{
    uint8_t types = 0;
    for (const HID::VirtualCollection &c : collections) {
        const HID::Usage usage = c.descriptor.usage;
        if (usage.usage_page == 0xFF00 || usage.usage_page == 0xFF43) {
            // Only the low byte names the type, so the rest of the usage is cut off: 0x0302 counts
            // as Long. The comparison with single flags keeps out other values, such as a low byte
            // of 3.
            const uint8_t low = uint8_t(usage.usage);
            if (low == HidppModel::Short || low == HidppModel::Long || low == HidppModel::VeryLong)
                types |= low;
        }
    }
    return types;
}

// Allows the identity fields and nothing more, so a HID++ key such as "features" is not accepted
// on a plain device. Without "collections" it has a single keyboard collection.
ScenarioDevice readPlain(const ScenarioNode &node)
{
    node.allowOnly(IdentityFields);
    ScenarioDevice device;
    readIdentity(node, device.info, 0x5207, "USB Keyboard");
    device.info.collections = readCollections(node, {{Collections::keyboard(), false}});
    device.model = std::make_shared<PlainDevice>();
    return device;
}

} // namespace sim
