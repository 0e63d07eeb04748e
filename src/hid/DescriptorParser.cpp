#include "hid/DescriptorParser.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace HID {

namespace {

// Item types and tags of the short items, by the numbers of HID 1.11.
enum ItemType : uint8_t
{
    Main = 0,
    Global = 1,
    Local = 2,
};

enum MainTag : uint8_t
{
    InputTag = 0x8,
    OutputTag = 0x9,
    CollectionTag = 0xA,
    FeatureTag = 0xB,
    EndCollectionTag = 0xC,
};

enum GlobalTag : uint8_t
{
    UsagePageTag = 0x0,
    ReportSizeTag = 0x7,
    ReportIDTag = 0x8,
    ReportCountTag = 0x9,
    PushTag = 0xA,
    PopTag = 0xB,
};

enum LocalTag : uint8_t
{
    UsageTag = 0x0,
    UsageMinimumTag = 0x1,
    UsageMaximumTag = 0x2,
    DelimiterTag = 0xA,
};

constexpr uint8_t LongItemPrefix = 0xFE;

// Far more elements than any real field with mixed usages has.
constexpr std::size_t MaxSpelledOut = 4096;
// And far more than a whole real descriptor spells out: without a bound of
// its own, a few bytes per field would each cost 16 KiB.
constexpr std::size_t MaxSpelledOutInAll = 65536;

// The global items the model needs; the others (logical and physical
// extents, units) are read and dropped.
struct GlobalState
{
    uint16_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportID = 0;
};

// One Usage item, or one Usage Minimum/Maximum pair.
struct DeclaredUsage
{
    bool range = false;
    Usage first;
    Usage last;
};

struct LocalState
{
    std::vector<DeclaredUsage> usages;
    bool hasMinimum = false;
    bool hasMaximum = false;
    Usage minimum;
    Usage maximum;
    // Between Delimiter open and close the usages are alternatives for one
    // and the same control: the first is the one it has.
    bool inDelimiterSet = false;
    bool delimiterSetTaken = false;
};

class Parser
{
public:
    Parser(const uint8_t *data, std::size_t size) : _data(data), _size(size) {}

    ReportDescriptor run()
    {
        std::size_t pos = 0;
        while (pos < _size) {
            _offset = pos;
            uint8_t prefix = _data[pos];
            if (prefix == LongItemPrefix) {
                // Long items carry no meaning the model needs: skip them.
                if (_size - pos < 3)
                    fail("long item header runs past the end");
                std::size_t length = _data[pos + 1];
                if (_size - pos - 3 < length)
                    fail("long item runs past the end");
                pos += 3 + length;
                continue;
            }
            std::size_t length = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
            if (_size - pos - 1 < length)
                fail("item runs past the end");
            uint32_t value = 0;
            for (std::size_t i = 0; i < length; ++i)
                value |= uint32_t(_data[pos + 1 + i]) << (8 * i);
            item((prefix >> 2) & 0x3, prefix >> 4, length, value);
            pos += 1 + length;
        }
        _offset = _size;
        if (_depth != 0)
            fail("collection not closed");
        return std::move(_descriptor);
    }

private:
    [[noreturn]] void fail(const std::string &what) const
    {
        throw std::runtime_error("Malformed report descriptor: " + what + " at offset " +
                                 std::to_string(_offset));
    }

    void item(unsigned type, unsigned tag, std::size_t length, uint32_t value)
    {
        switch (type) {
        case Main:
            mainItem(tag, value);
            break;
        case Global:
            globalItem(tag, value);
            break;
        case Local:
            localItem(tag, length, value);
            break;
        default:
            break; // reserved item type: nothing to take from it
        }
    }

    // A usage of 1 or 2 bytes is an id on the current page; 4 bytes carry
    // their own page in the high half.
    Usage usage(std::size_t length, uint32_t value) const
    {
        if (length == 4)
            return Usage(uint16_t(value >> 16), uint16_t(value & 0xFFFF));
        return Usage(_globals.usagePage, uint16_t(value));
    }

    void localItem(unsigned tag, std::size_t length, uint32_t value)
    {
        if (tag == DelimiterTag) {
            _locals.inDelimiterSet = value == 1;
            _locals.delimiterSetTaken = false;
            return;
        }
        if (_locals.inDelimiterSet && _locals.delimiterSetTaken &&
            (tag == UsageTag || tag == UsageMinimumTag || tag == UsageMaximumTag))
            return; // an alternative usage
        const std::size_t declared = _locals.usages.size();
        switch (tag) {
        case UsageTag:
            _locals.usages.push_back({false, usage(length, value), usage(length, value)});
            break;
        case UsageMinimumTag:
            _locals.minimum = usage(length, value);
            _locals.hasMinimum = true;
            break;
        case UsageMaximumTag:
            _locals.maximum = usage(length, value);
            _locals.hasMaximum = true;
            break;
        default:
            return; // designators, strings
        }
        if (_locals.hasMinimum && _locals.hasMaximum) {
            _locals.usages.push_back({true, _locals.minimum, _locals.maximum});
            _locals.hasMinimum = _locals.hasMaximum = false;
        }
        if (_locals.inDelimiterSet && _locals.usages.size() > declared)
            _locals.delimiterSetTaken = true;
    }

    void globalItem(unsigned tag, uint32_t value)
    {
        switch (tag) {
        case UsagePageTag:
            if (value > 0xFFFF)
                fail("usage page above 0xffff");
            _globals.usagePage = uint16_t(value);
            break;
        case ReportSizeTag:
            _globals.reportSize = value;
            break;
        case ReportIDTag:
            if (value == 0 || value > 0xFF)
                fail("report id " + std::to_string(value) + " out of range");
            _globals.reportID = value;
            break;
        case ReportCountTag:
            _globals.reportCount = value;
            break;
        case PushTag:
            _stack.push_back(_globals);
            break;
        case PopTag:
            if (_stack.empty())
                fail("Pop without Push");
            _globals = _stack.back();
            _stack.pop_back();
            break;
        default:
            break;
        }
    }

    void mainItem(unsigned tag, uint32_t value)
    {
        // A Minimum or Maximum without its partner counts as a single usage.
        if (_locals.hasMinimum)
            _locals.usages.push_back({false, _locals.minimum, _locals.minimum});
        if (_locals.hasMaximum)
            _locals.usages.push_back({false, _locals.maximum, _locals.maximum});

        switch (tag) {
        case CollectionTag:
            if (_depth == 0) {
                ReportCollection collection;
                if (!_locals.usages.empty())
                    collection.usage = _locals.usages.front().first;
                _descriptor.push_back(std::move(collection));
            }
            ++_depth;
            break;
        case EndCollectionTag:
            if (_depth == 0)
                fail("End Collection without Collection");
            --_depth;
            break;
        case InputTag:
            addField(ReportID::Type::Input, value);
            break;
        case OutputTag:
            addField(ReportID::Type::Output, value);
            break;
        case FeatureTag:
            addField(ReportID::Type::Feature, value);
            break;
        default:
            break; // reserved main tag
        }
        _locals = LocalState();
    }

    void addField(ReportID::Type type, uint32_t flags)
    {
        if (_depth == 0)
            fail(std::string(ReportID::typeName(type)) + " item outside any collection");
        ReportField field;
        field.flags = ReportField::Flags(flags);
        field.count = _globals.reportCount;
        field.size = _globals.reportSize;
        field.usages = fieldUsages(field.count);
        if (field.hasUsageList() && field.usageList().size() > _locals.usages.size()) {
            _spelled_out += field.usageList().size();
            if (_spelled_out > MaxSpelledOutInAll)
                fail("too many usages spelled out from ranges");
        }
        _descriptor.back().reports[ReportID(type, _globals.reportID)].push_back(std::move(field));
    }

    std::variant<ReportField::UsageList, ReportField::UsageRange> fieldUsages(uint32_t count) const
    {
        const std::vector<DeclaredUsage> &declared = _locals.usages;
        if (declared.size() == 1 && declared.front().range)
            return ReportField::UsageRange{declared.front().first, declared.front().last};
        // A range among other usages is spelled out, but never beyond what
        // the elements can use (the last usage covers any further element),
        // nor so far that a hostile descriptor could exhaust memory.
        const std::size_t limit = std::min<std::size_t>(count, MaxSpelledOut) + declared.size();
        ReportField::UsageList list;
        for (const DeclaredUsage &entry : declared) {
            if (!entry.range) {
                list.push_back(entry.first);
                continue;
            }
            uint32_t id = entry.first.usage;
            do {
                list.push_back(Usage(entry.first.usage_page, uint16_t(id)));
            } while (id++ < entry.last.usage && list.size() < limit);
        }
        return list;
    }

    const uint8_t *_data;
    std::size_t _size;
    std::size_t _offset = 0; // of the item being read, for the messages
    GlobalState _globals;
    std::vector<GlobalState> _stack;
    LocalState _locals;
    unsigned _depth = 0;
    std::size_t _spelled_out = 0; // usages made from ranges among other usages
    ReportDescriptor _descriptor;
};

} // namespace

ReportDescriptor DescriptorParser::parse(const uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {};
    return Parser(data, size).run();
}

} // namespace HID
