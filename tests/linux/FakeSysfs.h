#pragma once

// A sysfs tree of its own in a temporary folder, installed as the hidraw
// backend's settings while it lives. The backend opens its nodes and its
// uevent source through this object, which hands it one end of a
// SOCK_SEQPACKET socket pair (one report per message, like hidraw) and keeps
// the other end, the device's, for the test.
//
//   FakeSysfs sysfs;
//   std::string usb = sysfs.addUsbDevice("1-2", 0x1209, 0x5201, "Fjell", "USB Receiver");
//   std::string node = sysfs.addUsbInterface(usb, 2, raw::bytes(raw::ReceiverHIDPP));
//   HID::RawDevice device(usb);
//   sysfs.send(node, {0x10, 0xff, ...});        // the device sends a report
//   std::vector<uint8_t> written = sysfs.receive(node);

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FakeSysfs
{
public:
    explicit FakeSysfs(int hotplugSettleMs = 20);
    FakeSysfs(const FakeSysfs &) = delete;
    FakeSysfs &operator=(const FakeSysfs &) = delete;
    ~FakeSysfs();

    // The canonical root of the tree, and its devices folder.
    const std::string &root() const { return _root; }
    std::string devices() const { return _root + "/devices"; }

    // A USB device on port `port` ("1-2") below the host controller; returns
    // its canonical path, the one the backend reports.
    std::string addUsbDevice(const std::string &port, uint16_t vendorID, uint16_t productID,
                             const std::string &manufacturer, const std::string &product);
    // A HID interface of that device with one hidraw node; returns the node
    // name ("hidraw0", numbered in order of addition).
    std::string addUsbInterface(const std::string &usbDevice, int interface,
                                const std::vector<uint8_t> &descriptor);
    // A Bluetooth HID device (served through uhid) with one node; its
    // path is the HID device itself. Returns the path; the node is nodeOf().
    std::string addBluetoothDevice(uint16_t vendorID, uint16_t productID, const std::string &name,
                                   const std::vector<uint8_t> &descriptor);
    // A device paired to the receiver whose HID++ interface is `receiverNode`,
    // as the receiver driver shows it: a HID device of its own,
    // below the receiver's, with one node. Returns the node name.
    std::string addPairedDevice(const std::string &receiverNode, uint16_t productID,
                                const std::vector<uint8_t> &descriptor);
    // The sysfs folder of a node and its kernel DEVPATH (below the root).
    std::string nodeDir(const std::string &node) const;
    std::string devpath(const std::string &node) const;
    std::string hidDevice(const std::string &node) const;
    std::string lastNode() const { return _last_node; }
    // Takes the node out of the tree (folder and class link), as an unplug does.
    void removeNode(const std::string &node);

    // Opening the node fails with `error` from now on.
    void refuse(const std::string &node, int error);
    // How often the backend has opened the node.
    int openCount(const std::string &node) const;
    // The device end of the node's `index`th opening (0 = first).
    int deviceEnd(const std::string &node, std::size_t index = 0) const;
    // Closes every device end of the node: reads on it see the device gone.
    void unplugEnds(const std::string &node);
    // The device sends one input report on the node (last opening).
    void send(const std::string &node, const std::vector<uint8_t> &report);
    // The next report the backend wrote to the node's `index`th opening;
    // none when there is none.
    std::optional<std::vector<uint8_t>> receive(const std::string &node, std::size_t index = 0) const;

    // Kernel uevents: waits until the backend has opened its source, then
    // sends one message. `extra` replaces the usual message when given.
    void uevent(const std::string &action, const std::string &node);
    void rawUevent(const std::vector<char> &message);

private:
    int openNode(const std::string &path);
    int openUevents();
    std::string nodeName(const std::string &path) const;
    std::string addNode(const std::string &hidDevice);

    std::string _root;
    int _next_node = 0;
    int _next_hid = 1;
    std::string _last_node;
    std::map<std::string, std::string> _node_dirs; // node name -> folder

    mutable std::mutex _mutex;
    std::condition_variable _uevent_opened;
    std::map<std::string, int> _refused;
    std::map<std::string, std::vector<int>> _ends; // node name -> device ends, by opening
    int _uevent_end = -1;
};
