#pragma once

// A test over the Win32 emulation: a fresh device tree for every test, and a
// check at the end that everything the backend opened was closed once.

#include "emulation/Win32Emulation.h"
#include "hid/ReportDescriptor.h"
#include "hid/preparsed/PreparsedDataBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class Win32Test : public ::testing::Test
{
protected:
    void SetUp() override { emu().reset(); }
    void TearDown() override
    {
        EXPECT_EQ(emu().liveHandles(), 0u);
        EXPECT_EQ(emu().livePreparsed(), 0u);
        EXPECT_EQ(emu().badReleases(), 0);
        EXPECT_EQ(emu().abandonedReads(), 0);
        EXPECT_EQ(emu().ambiguousWaits(), 0);
        emu().reset();
    }

    static win32emu::Emulation &emu() { return win32emu::Emulation::get(); }

    static win32emu::InterfaceSpec spec(std::u16string path, std::u16string instanceId,
                                        std::vector<uint8_t> preparsed = {})
    {
        win32emu::InterfaceSpec s;
        s.path = std::move(path);
        s.instanceId = std::move(instanceId);
        s.preparsed = std::move(preparsed);
        return s;
    }

    // The HID interface path of collection `index` (1-based) of a device.
    static std::u16string collectionPath(const std::u16string &device, int index)
    {
        return u"\\\\?\\hid#" + device + u"&col0" + char16_t(u'0' + index) + u"#{4d1e55b2}";
    }

    // A physical device node `id` with one HID interface per collection.
    // Returns the interface paths.
    std::vector<std::u16string> addDevice(const std::u16string &id,
                                          const HID::ReportDescriptor &collections,
                                          uint16_t vendorID = 0x1209, uint16_t productID = 0x5201)
    {
        DEVINST node = emu().addNode(id);
        std::vector<std::u16string> paths;
        for (std::size_t i = 0; i < collections.size(); ++i) {
            win32emu::InterfaceSpec spec;
            spec.path = collectionPath(id, int(i + 1));
            spec.instanceId = u"HID\\" + id + u"&COL0" + char16_t(u'1' + i);
            spec.vendorID = vendorID;
            spec.productID = productID;
            spec.preparsed = HID::PreparsedDataBuilder().build(collections[i]);
            paths.push_back(spec.path);
            emu().addInterface(node, spec);
        }
        return paths;
    }
};
