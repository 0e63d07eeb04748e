#pragma once

// The readers of the scenario's parts, one file each: the identity and
// collections every device has (with the plain device, which has nothing
// else), the knobs, the HID++ 2.0 device, the receiver, the recorded
// exchange and the timed events. Each takes the node of its part and fails through it.

#include "sim/Hidpp20Device.h"
#include "sim/Knobs.h"
#include "sim/ScenarioDevice.h"
#include "sim/ScenarioNode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sim {

// The fields of every device: kind, name, ids, strings and collections.
extern const ScenarioNode::Keys IdentityFields;
// Name, ids and strings into `info`, with this kind's defaults.
void readIdentity(const ScenarioNode &node, HID::VirtualDeviceInfo &info, uint16_t productId,
                  const char *product);
// The "collections" list; `fallback` when it is absent.
std::vector<HID::VirtualCollection> readCollections(const ScenarioNode &device,
                                                    std::vector<HID::VirtualCollection> fallback);
// The HID++ report types of a device's collections (HidppModel's flags).
uint8_t reportTypesOf(const std::vector<HID::VirtualCollection> &collections);

Knobs readKnobs(const ScenarioNode &node);

// The HID++ 2.0 fields, shared by direct and paired devices.
extern const ScenarioNode::Keys Hidpp20Fields;
// A HID++ 2.0 device answering in `reportTypes`; its name defaults to
// `defaultName`.
std::shared_ptr<Hidpp20Device> readHidpp20(const ScenarioNode &node, const std::string &defaultName,
                                           uint8_t reportTypes);

// The "events" list, over the devices read before it.
std::vector<ScenarioEvent> readEvents(const ScenarioNode &node, const std::vector<ScenarioDevice> &devices);

// One device of the "devices" list, by kind (its location is the caller's).
ScenarioDevice readPlain(const ScenarioNode &node);
ScenarioDevice readDirectHidpp20(const ScenarioNode &node);
ScenarioDevice readReceiver(const ScenarioNode &node);
// A recorded exchange, replayed (ExchangeReader.cpp).
ScenarioDevice readExchange(const ScenarioNode &node);

} // namespace sim
