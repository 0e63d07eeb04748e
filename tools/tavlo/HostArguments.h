#pragma once

// The arguments that the host-API commands (battery, properties,
// set-properties, update-config) share. What they print is HostOutput's.

#include <cstdint>
#include <string>

class CommandLine;

// A device as the operations name it.
struct DeviceAddress
{
    std::string path;
    uint8_t index = 0;
};

// PATH at positional 0, INDEX at positional 1.
DeviceAddress deviceAddress(const CommandLine &args);
// A byte in decimal, in 0x-hex, or as one or two hexadecimal digits with a
// letter ("FF", "1a"); UsageError naming `what` otherwise.
uint8_t parseByte(const std::string &text, const char *what);
