// The shared folder under attack: another user of the board's group plants a symbolic link at
// the name a new copy would take, or at the one it took while it is written; a node holds a
// lock too long; a line meets a disk that takes only part of it.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "files/dial_attempts.h"
#include "files/file_fixture.h"
#include "host/host.h"
#include "host/host_files.h"
#include "host/uucp_lock.h"

namespace rv {
namespace {

namespace fs = std::filesystem;

constexpr char kSecret[] = "root's own bytes\n";

class SharedFolder : public FileFixture {
 protected:
  void SetUp() override {
    FileFixture::SetUp();
    // The file another user wants this process to write: outside the shared folder.
    victim_ = Path("victim");
    Write(victim_, kSecret);
    ASSERT_EQ(::chmod(victim_.c_str(), 0600), 0);
  }
  void TearDown() override {
    SetNewCopyHookForTests(nullptr);
    FileFixture::TearDown();
  }
  // Nothing behind the planted links changed: the victim's bytes and mode.
  void VictimUntouched() const {
    EXPECT_EQ(Contents(victim_), kSecret);
    struct stat st;
    ASSERT_EQ(::stat(victim_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  static bool RegularFile(const Text& name) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  Text victim_;
  Text error_;
};

// The names copies took before they were drawn at random: NAME.new-PID for a replacement.
TEST_F(SharedFolder, ALinkAtTheOldPredictableNameChangesNothingBehindIt) {
  const Text pid = std::to_string(::getpid());
  Write(Path("rvdials.txt"), "old\r\n");
  Write(Path("EXITINFO.BBS"), Text(644, 'o') + "tail");
  for (const char* name : {"rvdials.txt", "EXITINFO.BBS"}) {
    fs::create_symlink(victim_, Path(name) + ".new-" + pid);
  }
  ASSERT_TRUE(TestFiles().ReplaceFile(Path("rvdials.txt"), "new\r\n", error_)) << error_;
  bool in_place = true;
  ASSERT_TRUE(TestFiles().ReplaceHead(Path("EXITINFO.BBS"), Text(644, 'n'), in_place, error_))
      << error_;
  EXPECT_FALSE(in_place);
  VictimUntouched();
  EXPECT_EQ(Contents(Path("rvdials.txt")), "new\r\n");
  EXPECT_EQ(Contents(Path("EXITINFO.BBS")), Text(644, 'n') + "tail");
  EXPECT_TRUE(RegularFile(Path("rvdials.txt")));
  EXPECT_TRUE(RegularFile(Path("EXITINFO.BBS")));
}

// The attacker watches the folder, sees the copy's name and puts a link (or a file of theirs)
// in its place before it is renamed or linked: the copy is refused, the file stays as it was.
TEST_F(SharedFolder, ALinkPlantedAtTheCopysChosenNameChangesNothingBehindIt) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a file of the attacker's");
    Write(Path("phones.dat"), "the records");
    int copies = 0;
    SetNewCopyHookForTests([&](const std::string& path) {
      ++copies;
      EXPECT_EQ(fs::path(path).parent_path(), dir_);
      fs::remove(path);
      if (link) {
        fs::create_symlink(victim_, path);
      } else {
        Write(path, "the attacker's");
      }
    });
    EXPECT_FALSE(TestFiles().ReplaceFile(Path("phones.dat"), "fewer records", error_));
    EXPECT_NE(error_.find("replaced by another file"), Text::npos) << error_;
    EXPECT_EQ(Contents(Path("phones.dat")), "the records");
    EXPECT_TRUE(RegularFile(Path("phones.dat")));
    // A file created whole: not created at all.
    EXPECT_EQ(TestFiles().CreateWithContent(Path("phones.dat.bak.1"), "the records", {}, error_),
              CreateOutcome::kFailed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("phones.dat.bak.1"))));
    EXPECT_EQ(copies, 2);
    VictimUntouched();
    SetNewCopyHookForTests(nullptr);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    Write(victim_, kSecret);
    ASSERT_EQ(::chmod(victim_.c_str(), 0600), 0);
  }
}

// A backup is a copy of the database: its mode, group and owner, never the umask's.
TEST_F(SharedFolder, ABackupTakesTheModeOfTheFileItBacksUp) {
  Write(Path("phones.dat"), "records");
  ASSERT_EQ(::chmod(Path("phones.dat").c_str(), 0640), 0);
  ASSERT_EQ(TestFiles().CreateWithContent(Path("phones.dat.bak.1"), "records", Path("phones.dat"),
                                          error_),
            CreateOutcome::kCreated)
      << error_;
  struct stat st;
  ASSERT_EQ(::stat(Path("phones.dat.bak.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Contents(Path("phones.dat.bak.1")), "records");
  // Nothing to take them from: nothing made.
  EXPECT_EQ(TestFiles().CreateWithContent(Path("none.bak.1"), "x", Path("none"), error_),
            CreateOutcome::kFailed);
  EXPECT_FALSE(fs::exists(Path("none.bak.1")));
}

// A link at the file's own name is followed when this user, root or the folder's owner made
// it; one of any other user's is refused, whatever it names.
TEST_F(SharedFolder, AnotherUsersLinkAtTheNameIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  fs::create_symlink(victim_, Path("rvdials.txt"));
  ASSERT_EQ(::lchown(Path("rvdials.txt").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(TestFiles().ReplaceFile(Path("rvdials.txt"), "new\r\n", error_));
  EXPECT_NE(error_.find("a symbolic link of another user's (uid 65534), not followed"), Text::npos)
      << error_;
  EXPECT_EQ(
      TestFiles().CreateWithContent(Path("rvdials.txt.bak.1"), "x", Path("rvdials.txt"), error_),
      CreateOutcome::kFailed);
  VictimUntouched();
  EXPECT_TRUE(fs::is_symlink(Path("rvdials.txt")));
  // Root's own link is the sysop's: followed, the link kept.
  ASSERT_EQ(::lchown(Path("rvdials.txt").c_str(), 0, 0), 0);
  ASSERT_TRUE(TestFiles().ReplaceFile(Path("rvdials.txt"), "new\r\n", error_)) << error_;
  EXPECT_EQ(Contents(victim_), "new\r\n");
  EXPECT_TRUE(fs::is_symlink(Path("rvdials.txt")));
}

// The UUCP lock folder is everyone's: a link at the name its temporary file took before (LTMP.PID)
// neither is written through nor keeps the lock from being taken.
TEST_F(SharedFolder, ALinkAtTheUucpLocksOldTemporaryNameNeitherLeadsNorStops) {
  fs::create_symlink(victim_, Path("LTMP.") + std::to_string(::getpid()));
  UucpLock lock;
  std::string error;
  ASSERT_TRUE(lock.Acquire(dir_.string(), "/dev/ttyS7", error)) << error;
  EXPECT_TRUE(lock.Owned());
  EXPECT_EQ(Contents(Path("LCK..ttyS7")), std::string(10 - std::to_string(::getpid()).size(), ' ') +
                                              std::to_string(::getpid()) + "\n");
  VictimUntouched();
}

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

// The disk takes only part of a line (here the file size limit, as a quota would): the line is
// not finished by a second write, the failure says so, and an attempts line is cut back
// under its lock, leaving the file as it was.
TEST_F(SharedFolder, APartLineIsAnErrorAndAnAttemptsLineIsCutBack) {
  const Text log = Path("rv.log"), attempts = Path("rvdials.txt");
  Write(log, "# the log\r\n");
  const Text old_line = "2026-01-02T03:04:05Z D 3125550100 Someone\r\n";
  Write(attempts, old_line);
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &before);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = old_line.size() + 10;  // room for 10 more bytes in either file
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const Text line = "2026-01-02T04:05:06Z D 3125550101 John Doe\r\n";
  const bool appended = TestFiles().AppendLine(log, line, {}, error_);
  const Text log_error = error_;
  const AttemptTimes times{.now = 1767330306, .local_to_utc = [](const DateTime&) { return 0; }};
  const AttemptWrite wrote =
      WriteAttempt(TestFiles(), {attempts, Path("rvdials.lck")}, line, times, error_);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_FALSE(appended);
  const Text said = "only " + std::to_string(old_line.size() + 10 - 11) + " of " +
                    std::to_string(line.size()) + " bytes written";
  EXPECT_EQ(log_error, said);
  EXPECT_EQ(wrote, AttemptWrite::kFailed);
  EXPECT_EQ(error_, attempts + ": only 10 of " + std::to_string(line.size()) + " bytes written");
  EXPECT_EQ(Contents(attempts), old_line);
}

}  // namespace
}  // namespace rv
