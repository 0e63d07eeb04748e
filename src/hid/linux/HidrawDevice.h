#pragma once

#include "hid/DeviceBackend.h"
#include "misc/linux/FileDescriptor.h"

#include <string>
#include <vector>

namespace HID {

// The opened hidraw nodes of one physical device. A node may carry several
// top-level collections; writes go to the node of the collection.
class HidrawDevice : public DeviceBackend
{
public:
    struct Node
    {
        FileDescriptor fd;
        std::string path; // the node below the dev root, for reopening and messages
        // False when the node's descriptor declares no report ids: hidraw
        // then hands out the data alone, and a read puts the 0 id in front,
        // as every backend returns reports.
        bool numbered = true;
    };

    // `collectionNodes[i]` is the index in `nodes` of collection i.
    HidrawDevice(std::vector<Node> nodes, std::vector<std::size_t> collectionNodes);

    int writeReport(std::size_t collection, const uint8_t *report, std::size_t size) override;
    int readReport(uint8_t *buffer, std::size_t size, int timeout) override;
    void interruptRead() override;
    std::unique_ptr<DeviceBackend> clone() const override;

    // A write that cannot even start in this time fails rather than hang.
    static constexpr int WriteLimitMs = 10000;

private:
    std::vector<Node> _nodes;
    std::vector<std::size_t> _collection_nodes;
    FileDescriptor _interrupt; // eventfd: auto-reset, several signals count as one
};

} // namespace HID
