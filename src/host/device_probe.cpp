// The device probe on Linux: stat() and access() on a path, fstat() and isatty() on an
// inherited descriptor, getaddrinfo() on a network port. Nothing here opens the line or
// connects: an open and close of a serial device can drop DTR under a caller on line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/host.h"

namespace rv {

namespace {

// Whether a character device belongs to a terminal driver, from the kernel's own table of
// them (/proc/tty/drivers: name, node, major, minors "N" or "N-M", type); 0 when the table
// cannot be read, so no verdict is given.
int TerminalDriver(dev_t device) {
  std::ifstream drivers("/proc/tty/drivers");
  if (!drivers) return 0;
  const unsigned want_major = major(device), want_minor = minor(device);
  std::string line;
  while (std::getline(drivers, line)) {
    std::istringstream fields(line);
    std::string name, node, minors;
    unsigned driver_major = 0;
    if (!(fields >> name >> node >> driver_major >> minors)) continue;
    unsigned first = 0, last = 0;
    const size_t dash = minors.find('-');
    try {
      first = static_cast<unsigned>(std::stoul(minors.substr(0, dash)));
      last = dash == std::string::npos ? first
                                       : static_cast<unsigned>(std::stoul(minors.substr(dash + 1)));
    } catch (const std::exception&) {
      continue;
    }
    if (driver_major == want_major && want_minor >= first && want_minor <= last) return 1;
  }
  return -1;
}

std::string UserName() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : std::to_string(::geteuid());
}

std::string GroupName(gid_t gid) {
  const group* gr = ::getgrgid(gid);
  return gr != nullptr ? gr->gr_name : std::to_string(gid);
}

bool InGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Which file it is (DeviceFacts::file_id): a device by its number, anything else by its inode.
Text FileId(const struct stat& st) {
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    return std::string("device ") + (S_ISCHR(st.st_mode) ? "c " : "b ") +
           std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  }
  return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// An address and port in the one numeric form that DeviceFacts::endpoints compares: an IPv6
// address that maps an IPv4 one ("::ffff:127.0.0.1") is that IPv4 address. Empty for another
// family.
Text Endpoint(const sockaddr* addr) {
  char host[INET6_ADDRSTRLEN] = {};
  unsigned port = 0;
  if (addr->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(addr);
    ::inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    port = ntohs(v4->sin_port);
  } else if (addr->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(addr);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      ::inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], host, sizeof host);
    } else {
      ::inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    }
    port = ntohs(v6->sin6_port);
  } else {
    return {};
  }
  return std::string(host) + " " + std::to_string(port);
}

// The kind of a file that is not a terminal, as stat() tells it.
void KindOf(const struct stat& st, DeviceFacts& facts) {
  using K = DeviceFacts::Kind;
  if (S_ISREG(st.st_mode)) {
    facts.kind = K::kRegularFile;
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = K::kFolder;
  } else if (S_ISSOCK(st.st_mode)) {
    facts.kind = K::kSocket;
  } else if (S_ISCHR(st.st_mode)) {
    facts.kind = K::kOtherCharDevice;
  } else {
    facts.kind = K::kOther;
    facts.problem = S_ISFIFO(st.st_mode)  ? "a pipe"
                    : S_ISBLK(st.st_mode) ? "a block device"
                                          : "a special file";
  }
}

DeviceFacts ProbePath(const std::string& path) {
  DeviceFacts facts;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    facts.kind = errno == ENOENT ? DeviceFacts::Kind::kMissing : DeviceFacts::Kind::kUnreachable;
    facts.problem = std::strerror(errno);
    return facts;
  }
  KindOf(st, facts);
  facts.file_id = FileId(st);
  if (S_ISCHR(st.st_mode)) {
    const int terminal = TerminalDriver(st.st_rdev);
    if (terminal > 0) facts.kind = DeviceFacts::Kind::kTerminal;
    if (terminal == 0) facts.kind = DeviceFacts::Kind::kUnknown;
  }
  // The door opens the line for reading and writing with the effective ids, as this does.
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    facts.read_write = false;
    facts.access_problem = std::strerror(errno);
  }
  facts.user = UserName();
  facts.group = GroupName(st.st_gid);
  facts.in_group = InGroup(st.st_gid);
  const passwd* owner = ::getpwuid(st.st_uid);
  facts.owner = owner != nullptr ? owner->pw_name : std::to_string(st.st_uid);
  facts.mode = st.st_mode & 07777;
  facts.root_group = st.st_gid == 0;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    const std::string resolved = real;
    std::free(real);
    facts.kernel_name = resolved.substr(resolved.rfind('/') + 1);
  }
  const group* dialout = ::getgrnam("dialout");
  facts.in_dialout = dialout == nullptr || InGroup(dialout->gr_gid);
  return facts;
}

DeviceFacts ProbeDescriptor(int fd) {
  DeviceFacts facts;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    facts.kind = errno == EBADF ? DeviceFacts::Kind::kNotOpen : DeviceFacts::Kind::kUnreachable;
    facts.problem = std::strerror(errno);
    return facts;
  }
  KindOf(st, facts);
  facts.file_id = FileId(st);
  if (S_ISCHR(st.st_mode) && ::isatty(fd) == 1) facts.kind = DeviceFacts::Kind::kTerminal;
  return facts;
}

DeviceFacts ProbeNetwork(const std::string& host, const std::string& service) {
  DeviceFacts facts;
  // As the door's port looks the server up; resolving is not connecting.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc == 0) {
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
      Text endpoint = Endpoint(a->ai_addr);
      if (endpoint.empty()) continue;
      if (std::find(facts.endpoints.begin(), facts.endpoints.end(), endpoint) ==
          facts.endpoints.end()) {
        facts.endpoints.push_back(std::move(endpoint));
      }
    }
    ::freeaddrinfo(list);
    return facts;
  }
  facts.resolves = false;
  facts.resolve_temporary = rc == EAI_AGAIN;
  facts.resolve_problem = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
  return facts;
}

}  // namespace

DeviceFacts ProbeDevice(const DeviceAddress& address) {
  switch (address.kind) {
    case DeviceAddress::Kind::kPath:
      return ProbePath(address.path);
    case DeviceAddress::Kind::kInherited:
      return ProbeDescriptor(address.fd);
    case DeviceAddress::Kind::kNetwork:
      return ProbeNetwork(address.host, address.service);
    case DeviceAddress::Kind::kNone:
    case DeviceAddress::Kind::kInvalid:
      break;
  }
  return {};
}

}  // namespace rv
