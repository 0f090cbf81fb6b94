// The DEVICE keyword's value taken apart: which port the door opens. Read by the port layer
// that builds the port and by the configuration check, so both understand a value alike.
#pragma once

#include <string>

namespace rv {

// A DEVICE value: a device path, fd:N (a line inherited as an open descriptor),
// rfc2217://host:port (a network serial port) or NONE. Unknown forms are device paths.
struct DeviceAddress {
  enum class Kind { kPath, kInherited, kNetwork, kNone, kInvalid };
  Kind kind = Kind::kInvalid;
  std::string path;           // kPath
  int fd = -1;                // kInherited
  std::string host, service;  // kNetwork
  std::string error;          // kInvalid: why
};
DeviceAddress ParseDevice(const std::string& device);

}  // namespace rv
