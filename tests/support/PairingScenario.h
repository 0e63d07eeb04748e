#pragma once

// Virtual receivers of both pairing-register layouts with a device waiting
// nearby, for the pairing tests of the C++ and C interfaces: each has one
// device paired at index 1, a free index 2, and pairs the waiting one there.

namespace pairing {

// {"older"} and {"newer"}: the paths are "sim:" + the name.
constexpr const char *Scenario = R"({"devices": [
    {"kind": "receiver", "name": "pair-older", "layout": "0x2n", "maxDevices": 2,
     "paired": [{"index": 1, "deviceName": "Fjell Stays"}],
     "waiting": [{"deviceName": "Fjell Newcomer", "deviceType": "mouse", "delay": 20}]},
    {"kind": "receiver", "name": "pair-newer", "layout": "0x5n", "maxDevices": 2,
     "paired": [{"index": 1, "deviceName": "Fjell Stays"}],
     "waiting": [{"deviceName": "Fjell Typist", "deviceType": "keyboard", "address": "f0:0d:12:34:56:78",
                  "passkeyEntry": "typed", "passkey": 123456, "delay": 20}]}
]})";

// Receivers that cannot pair what they are asked to: "idle-*" have nobody
// waiting, "full-*" no free index, "refusing-*" a device that fails.
constexpr const char *Failing = R"({"devices": [
    {"kind": "receiver", "name": "idle-older", "layout": "0x2n", "maxDevices": 2},
    {"kind": "receiver", "name": "idle-newer", "layout": "0x5n", "maxDevices": 2},
    {"kind": "receiver", "name": "full-older", "layout": "0x2n", "maxDevices": 1,
     "paired": [{"index": 1, "deviceName": "Fjell Stays"}],
     "waiting": [{"deviceName": "Fjell Late", "delay": 20}]},
    {"kind": "receiver", "name": "full-newer", "layout": "0x5n", "maxDevices": 1,
     "paired": [{"index": 1, "deviceName": "Fjell Stays"}],
     "waiting": [{"deviceName": "Fjell Late", "delay": 20}]},
    {"kind": "receiver", "name": "refusing-older", "layout": "0x2n",
     "waiting": [{"deviceName": "Fjell Refuses", "succeeds": false, "delay": 20}]},
    {"kind": "receiver", "name": "refusing-newer", "layout": "0x5n",
     "waiting": [{"deviceName": "Fjell Refuses", "succeeds": false, "delay": 20}]}
]})";

// A receiver that cannot unpair, full with a mouse: a mouse of another
// product waiting takes its index.
constexpr const char *Replacing = R"({"devices": [
    {"kind": "receiver", "name": "replacing", "maxDevices": 1, "canUnpair": false,
     "paired": [{"index": 1, "deviceName": "Fjell Old", "deviceType": "mouse", "wirelessProductId": "0x5291"}],
     "waiting": [{"deviceName": "Fjell New", "deviceType": "mouse", "wirelessProductId": "0x5292", "delay": 20}]}
]})";

} // namespace pairing
