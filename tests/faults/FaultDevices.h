#pragma once

// Device models for the fault tests: the sample mouse (every feature the
// host operations use) and a receiver with one paired in each of two slots.

#include "support/SampleDevices.h"

#include "sim/Hidpp20Device.h"
#include "sim/Receiver.h"

#include <memory>
#include <string>

namespace faults {

using samples::Battery, samples::DFU, samples::Firmware, samples::Hidden, samples::Property,
    samples::TypeName;

// The sample mouse with both model names set, extended model id 9.
inline sim::Hidpp20Device::Config mouse(const std::string &name = "Fault Mouse")
{
    sim::Hidpp20Device::Config c = samples::mouse(name);
    c.extendedModelID = 9;
    c.properties[{5, 0}] = {'A', 'l', 'p', 'h', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    c.properties[{6, 0}] = {'B', 'e', 't', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return c;
}

// A receiver with two slots, a mouse paired in each.
inline std::shared_ptr<sim::Receiver> receiver()
{
    return samples::receiver(2, {{1, std::make_shared<sim::Hidpp20Device>(mouse("Paired 1"))},
                                 {2, std::make_shared<sim::Hidpp20Device>(mouse("Paired 2"))}});
}

} // namespace faults
