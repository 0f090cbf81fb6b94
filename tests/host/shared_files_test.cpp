// The shared folder under attack: a node holds a lock too long.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "files/file_fixture.h"
#include "host/host.h"

namespace rv {
namespace {

class SharedFolder : public FileFixture {
 protected:
  Text error_;
};

// Another open file holds the lock: the wait ends at its bound, for the lock files and the
// record files alike.
TEST_F(SharedFolder, ALockHeldByAnotherIsWaitedForOnlyItsBound) {
  const Text lock_name = Path("phones.dat.lck");
  const Text records = Path("bad.txt");
  Write(lock_name, "");
  Write(records, "");
  struct flock held {};
  held.l_type = F_WRLCK;
  held.l_whence = SEEK_SET;
  const int other_lock = ::open(lock_name.c_str(), O_RDWR | O_CLOEXEC);
  const int other_records = ::open(records.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::fcntl(other_lock, F_OFD_SETLK, &held), 0);
  ASSERT_EQ(::fcntl(other_records, F_OFD_SETLK, &held), 0);
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  auto start = Clock::now();
  EXPECT_EQ(TestFiles().AcquireLock(lock_name, LockMode::kShared, 300, error_), nullptr);
  const double lock_took = seconds(start);
  EXPECT_EQ(error_, "locked by another node for more than 1 s");
  const auto file = TestFiles().OpenRecords(records, RecordFile::Mode::kExisting, error_);
  ASSERT_NE(file, nullptr) << error_;
  start = Clock::now();
  EXPECT_FALSE(file->LockExclusive(300, error_));
  const double record_took = seconds(start);
  EXPECT_EQ(error_, "locked by another node for more than 1 s");
  for (const double took : {lock_took, record_took}) {
    EXPECT_GE(took, 0.29);
    EXPECT_LT(took, 1.0);
  }
  // Free again: had at once.
  ::close(other_lock);
  ::close(other_records);
  EXPECT_NE(TestFiles().AcquireLock(lock_name, LockMode::kExclusive, 300, error_), nullptr);
  EXPECT_TRUE(file->LockExclusive(300, error_)) << error_;
}

// A second stop signal arms the alarm that bounds a hurried ending; a lock wait after it
// (with SIGALRM blocked when the process started) must neither disarm it nor outlast it.
TEST_F(SharedFolder, ALockWaitLeavesTheHurriedEndingsAlarmArmed) {
  const Text lock_name = Path("rvdials.lck");
  Write(lock_name, "");
  const int holder = ::open(lock_name.c_str(), O_RDWR | O_CLOEXEC);
  struct flock held {};
  held.l_type = F_WRLCK;
  held.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &held), 0);
  timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = ::fork();
  if (child == 0) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGALRM);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    InstallStopSignals();
    UnblockDoorSignals();
    ::raise(SIGTERM);
    ::raise(SIGTERM);  // the ending is hurried: at most 5 s from now
    Text error;
    (void)MakeHostFiles()->AcquireLock(lock_name, LockMode::kExclusive, 30000, error);
    ::sleep(30);  // the ending held up: only the alarm ends the process now
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 100 && done == 0; ++i) {
    done = ::waitpid(child, &status, WNOHANG);
    if (done == 0) ::usleep(100000);
  }
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  timespec end;
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  const double took = double(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  ::close(holder);
  ASSERT_NE(done, 0) << "the process was still there after " << took << " s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
  EXPECT_GE(took, 4.5);
  EXPECT_LT(took, 7.0);
}

}  // namespace
}  // namespace rv
