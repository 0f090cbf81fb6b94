/*
 * Sorts a device setting into one of four kinds: no port, an inherited descriptor, a network host
 * and service, or a path. The prefixes are tried in turn, and what matches none of them is taken
 * as a path. A malformed setting comes back with `error` filled in, so callers check that before
 * using the other fields. Nothing is opened or looked up here.
 */
#include "door/device_address.h"

#include <charconv>
#include <string_view>

namespace rv {

namespace {

// Only `s` is folded to lower case, so `prefix` must be passed in lower case.
bool StartsWithNoCase(const std::string& s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

DeviceAddress ParseDevice(const std::string& device) {
  DeviceAddress named;
  if (device.empty()) {
    named.error = "DEVICE names no port";
    return named;
  }
  // The size test lets longer names that merely begin with "none" go on as paths.
  if (StartsWithNoCase(device, "none") && device.size() == 4) {
    named.kind = DeviceAddress::Kind::kNone;
    return named;
  }
  if (StartsWithNoCase(device, "fd:")) {
    const std::string digits = device.substr(3);
    // Blanks may lead; then digits only (no sign), nothing after them, and within an int.
    const size_t first = digits.find_first_not_of(" \t\n\v\f\r");
    const char* begin = digits.data() + (first == std::string::npos ? digits.size() : first);
    const char* end = digits.data() + digits.size();
    int fd = -1;
    const auto result = std::from_chars(begin, end, fd);
    // from_chars accepts a minus sign, hence the separate digit test; the end test refuses
    // trailing text such as "fd:7x".
    if (begin == end || *begin < '0' || *begin > '9' || result.ec != std::errc() ||
        result.ptr != end) {
      named.error = device + ": not a descriptor number";
      return named;
    }
    named.kind = DeviceAddress::Kind::kInherited;
    named.fd = fd;
    return named;
  }
  if (StartsWithNoCase(device, "rfc2217://")) {
    std::string rest = device.substr(10);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string host, service;
    if (!rest.empty() && rest[0] == '[') {  // [v6 address]:port
      const size_t close = rest.find(']');
      if (close != std::string::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
        host = rest.substr(1, close - 1);
        service = rest.substr(close + 2);
      }
    } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos) {
      // The split is at the last colon, so an unbracketed host that still holds a colon is refused
      // below.
      host = rest.substr(0, colon);
      service = rest.substr(colon + 1);
      if (host.find(':') != std::string::npos) host.clear();  // a v6 address needs brackets
    }
    if (host.empty() || service.empty()) {
      named.error = device + ": expected rfc2217://host:port";
      return named;
    }
    named.kind = DeviceAddress::Kind::kNetwork;
    named.host = host;
    named.service = service;
    return named;
  }
  named.kind = DeviceAddress::Kind::kPath;
  named.path = device;
  return named;
}

}  // namespace rv
