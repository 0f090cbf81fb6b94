// The system's random source, for the one-time code of a text message.
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/host.h"

namespace rv {

void HostRandom(uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    // Blocks only until the kernel's pool is first ready, long before a board runs a door.
    const ssize_t n = ::getrandom(bytes + done, size - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
    }
  }
}

}  // namespace rv
