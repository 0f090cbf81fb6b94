// The device-probe seam: what the host finds about the port a DEVICE value names, for the
// configuration check, and what it resolves to, so that the door knows two values that name one
// line. The host looks with stat(), access() and the user's groups, and resolves a network
// port's host name, but never opens the line (an open and close can drop DTR under a live
// caller) and never connects. Which of its findings is an error is the check's to judge.
#pragma once

#include <functional>
#include <vector>

#include "door/device_address.h"
#include "util/text.h"

namespace rv {

struct DeviceFacts {
  enum class Kind {
    kUnknown,          // not looked at, or of a kind the host cannot tell
    kMissing,          // a path that does not exist
    kUnreachable,      // a path that cannot be looked at (`problem` says why)
    kRegularFile,      // a path or a descriptor
    kFolder,           // a path or a descriptor
    kTerminal,         // a character device of a terminal driver, or a descriptor on one
    kOtherCharDevice,  // a character device that is no terminal (/dev/null, /dev/zero)
    kSocket,           // a path or a descriptor
    kOther,            // a pipe, a block device ... (`problem` names it)
    kNotOpen,          // fd:N: no such descriptor in this process
  };
  Kind kind = Kind::kUnknown;
  Text problem;

  // A path: whether this user may read and write it, and when not the system's reason; the
  // user's name, the file's group and whether the user is in that group; its owner, its
  // permission bits, whether its group is root's, the device's own name (the last component of
  // the path the name resolves to: ttyUSB0 for a /dev/serial/by-id link) and whether the user
  // is in the group dialout, for the mend of a device the user may not use.
  bool read_write = true;
  Text access_problem;
  Text user;
  Text group;
  bool in_group = true;
  Text owner;
  unsigned mode = 0660;
  bool root_group = false;
  Text kernel_name;
  bool in_dialout = true;

  // A network port: whether host and port resolve, and when not the resolver's reason; a
  // temporary failure is a resolver that could not answer now.
  bool resolves = true;
  bool resolve_temporary = false;
  Text resolve_problem;

  // Which line it is, to tell two values apart. A path or a descriptor: the file it resolves
  // to ("device c 4:64" by the device's number, whatever link or node reaches it; "file
  // 2049:1234" by file system and inode for anything else), empty when it cannot be looked
  // at. A network port: every address and port its host resolves to, numeric
  // ("127.0.0.1 2217", "::1 2217"; an IPv4-mapped address as IPv4).
  Text file_id;
  std::vector<Text> endpoints;
};

// What a file of a kind that is no serial line is, in words ("a regular file", "a folder", "a
// character device that is no terminal", or for another kind what the host named it); null for
// a terminal, and for a file the host could not tell or look at.
inline const char* NoSerialLineWords(const DeviceFacts& facts) {
  using K = DeviceFacts::Kind;
  switch (facts.kind) {
    case K::kRegularFile:
      return "a regular file";
    case K::kFolder:
      return "a folder";
    case K::kOtherCharDevice:
      return "a character device that is no terminal";
    case K::kSocket:
      return "a socket";
    case K::kOther:
      return facts.problem.empty() ? "a special file" : facts.problem.c_str();
    default:
      return nullptr;
  }
}

// Looks at the port `address` names (a path, fd:N or a network port).
using DeviceProbe = std::function<DeviceFacts(const DeviceAddress& address)>;

}  // namespace rv
