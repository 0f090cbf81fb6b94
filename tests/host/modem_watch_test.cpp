// The thread that waits for a modem line's change, over waits of the test's own: a pipe stands
// for the line (a byte written is a change; the read blocks and returns EINTR on a signal, as
// TIOCMIWAIT does), so its life can be tested without a driver that serves the wait.
#include "host/modem_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "host/host_test_util.h"

namespace rv {
namespace {

using testing::WaitUntil;

int PipeWait(int fd, int) {
  char byte;
  const ssize_t n = ::read(fd, &byte, 1);
  if (n == 1) return 0;
  if (n == 0) errno = EIO;
  return -1;
}

int RefusedWait(int, int) {
  errno = ENOTTY;
  return -1;
}

int ReturnsAtOnce(int, int) {
  return 0;
}

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

class Line {
 public:
  Line() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Line() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int WaitFd() const { return fds_[0]; }
  void Change() { ASSERT_EQ(::write(fds_[1], "x", 1), 1); }

 private:
  int fds_[2] = {-1, -1};
};

TEST(ModemWatch, TellsEachChangeAndSleepsOtherwise) {
  Line line;
  ModemWatch watch(PipeWait);
  ASSERT_TRUE(watch.Start(line.WaitFd(), 0));
  EXPECT_FALSE(Readable(watch.Fd(), 50));  // nothing changed: nothing to tell
  line.Change();
  EXPECT_TRUE(Readable(watch.Fd(), 2000));
  EXPECT_TRUE(watch.TakeNews());
  EXPECT_FALSE(watch.TakeNews());  // taken once
  watch.Rearm();                   // the wait begins afresh: that is no change
  EXPECT_FALSE(Readable(watch.Fd(), 50));
  line.Change();
  EXPECT_TRUE(Readable(watch.Fd(), 2000));
  EXPECT_FALSE(watch.Refused());
  watch.Stop();
  EXPECT_FALSE(watch.Running());
  EXPECT_EQ(watch.Fd(), -1);
}

// Stopped while it blocks, at any moment (the signal may land just before the wait begins):
// it never stays behind in the wait, and a port can open and close again and again.
TEST(ModemWatch, StopsWhateverTheMomentAndStartsAgain) {
  Line line;
  ModemWatch watch(PipeWait);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(watch.Start(line.WaitFd(), 0));
    if (i % 2 == 1) ::usleep(200);  // half of them surely inside the wait
    watch.Stop();
    ASSERT_FALSE(watch.Running());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A driver that refuses the wait, or one whose wait returns at once for ever: said at once, and
// the thread is gone, so the port asks for the lines instead.
TEST(ModemWatch, AWaitThatCannotServeIsRefused) {
  for (ModemWatch::LineWait wait : {RefusedWait, ReturnsAtOnce}) {
    Line line;
    ModemWatch watch(wait);
    ASSERT_TRUE(watch.Start(line.WaitFd(), 0));
    ASSERT_TRUE(Readable(watch.Fd(), 2000));
    EXPECT_TRUE(WaitUntil([&] { return watch.Refused(); }, 2000));
    watch.Stop();
  }
}

}  // namespace
}  // namespace rv
