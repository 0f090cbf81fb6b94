// What the host resolves a port to, so that two values naming one line are known as one: a
// device by its number however it is reached, a host by its addresses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "door/device_address.h"
#include "host/host.h"

namespace rv {
namespace {

DeviceFacts Probe(const std::string& device) {
  return ProbeDevice(ParseDevice(device));
}

class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(master_);
    ::unlockpt(master_);
    path_ = ::ptsname(master_);
  }
  ~Pty() { ::close(master_); }
  const std::string& Path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

TEST(ProbeDevice, ADeviceIsKnownByItsNumberHoweverItIsReached) {
  Pty pty, other;
  const std::filesystem::path link =
      std::filesystem::temp_directory_path() / ("rv_modem_link_" + std::to_string(::getpid()));
  std::filesystem::remove(link);
  std::filesystem::create_symlink(pty.Path(), link);
  const int fd = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  const Text id = Probe(pty.Path()).file_id;
  EXPECT_EQ(id.rfind("device c ", 0), 0u) << id;
  EXPECT_EQ(Probe(link.string()).file_id, id);
  EXPECT_EQ(Probe("fd:" + std::to_string(fd)).file_id, id);
  EXPECT_NE(Probe(other.Path()).file_id, id);
  EXPECT_EQ(Probe("/dev/ttyUSB-unplugged").file_id, "");
  // Any other file by its inode: the link now leads to a file of its own.
  std::filesystem::remove(link);
  ::close(::open(link.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  EXPECT_EQ(Probe(link.string()).file_id.rfind("file ", 0), 0u);
  EXPECT_NE(Probe(link.string()).file_id, Probe("/etc/passwd").file_id);
  ::close(fd);
  std::filesystem::remove(link);
}

TEST(ProbeDevice, AHostIsKnownByItsAddressesInOneForm) {
  const auto has = [](const DeviceFacts& f, const Text& endpoint) {
    return std::find(f.endpoints.begin(), f.endpoints.end(), endpoint) != f.endpoints.end();
  };
  EXPECT_EQ(Probe("rfc2217://127.0.0.1:2217").endpoints, std::vector<Text>{"127.0.0.1 2217"});
  EXPECT_EQ(Probe("rfc2217://[::ffff:127.0.0.1]:2217").endpoints,
            std::vector<Text>{"127.0.0.1 2217"});
  EXPECT_EQ(Probe("rfc2217://[::1]:02217").endpoints, std::vector<Text>{"::1 2217"});
  EXPECT_TRUE(has(Probe("rfc2217://localhost:2217"), "127.0.0.1 2217"));
  EXPECT_FALSE(has(Probe("rfc2217://localhost:2218"), "127.0.0.1 2217"));
}

}  // namespace
}  // namespace rv
