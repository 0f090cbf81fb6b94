// Another node holds a lock too long, and the door faults in itself. A lock is waited for in
// the door's own wait, on its clock: the database's, the attempts file's and the bad-number
// file's each end after 5 s with the file named. An exception that is no ending (a random
// source that fails at the code, a file seam out of memory) ends the run as a fatal error,
// carried out in the one place like any other ending.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "faults/board.h"

namespace rv::faults {
namespace {

using sim::DialOutcome;

// Another node's hold of a lock: an open-file lock on the file, given up when the test is done
// with it, or after two seconds of real time at most (a door that waited without bound would
// take it then, and show it).
class OtherNode {
 public:
  explicit OtherNode(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    releaser_ = std::thread([this] {
      std::unique_lock<std::mutex> hold(mutex_);
      done_.wait_for(hold, std::chrono::seconds(2), [this] { return finished_; });
      ::close(fd_);
    });
  }
  ~OtherNode() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    releaser_.join();
  }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread releaser_;
};

struct LockCase {
  const char* name;
  std::vector<std::string> config;
  const char* locked;  // the file another node holds locked
  bool voice;          // the callback is answered by a voice
  int errorlevel;
  std::vector<std::string> entries;
  const char* shown;
};

const LockCase kLockCases[] = {
    {"TheDatabaseWhileTheNumberIsChecked",
     {},
     "phone.db.lck",
     false,
     1,
     AbortEntries("phone.db.lck: locked by another node for more than 5 s",
                  "John Doe at 217-555-0101"),
     "Could not open phone.db.lck: locked by another node for more than 5 s - aborting run."},
    {"TheAttemptsFileBeforeTheDial",
     {"DIALLIMIT 3 24"},
     "rvdials.lck",
     false,
     1,
     AbortEntries("rvdials.lck: locked by another node for more than 5 s",
                  "John Doe at 217-555-0101"),
     "Could not use rvdials.lck: locked by another node for more than 5 s - aborting run."},
    {"TheBadNumberFileAtAVoicesLockout",
     {},
     "bad.txt",
     true,
     10,
     AbortEntries("Voice Connection - 217-555-0101", "John Doe at 5550101"),
     "Could not add the number to the bad-number file bad.txt: locked by another node for "
     "more than 5 s"},
};

void PrintTo(const LockCase& c, std::ostream* os) {
  *os << c.name;
}

class LockFaultTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockFaultTest, ALockHeldTooLongEndsItsWaitAfterFiveSeconds) {
  const LockCase& c = GetParam();
  Board board(c.config);
  if (c.voice) board.bench.modem.AddDialOutcome(DialOutcome::Voice());
  board.CallerToCallback();
  const OtherNode other(board.bench.dir() / c.locked);
  ASSERT_TRUE(other.held());
  const sim::Outcome out = board.Run();
  EXPECT_EQ(out.errorlevel, c.errorlevel) << board.bench.Report();
  EXPECT_EQ(board.Entries(), c.entries);
  EXPECT_NE(out.local.find(c.shown), std::string::npos) << out.local;
  EXPECT_EQ(board.Changed(), std::vector<std::string>{});
  EXPECT_FALSE(board.bench.port.open());
}

INSTANTIATE_TEST_SUITE_P(Faults, LockFaultTest, ::testing::ValuesIn(kLockCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The wait lasts its 5 s of the door's clock: the same run with a lock file that cannot be
// opened at all (a folder) ends that much sooner.
TEST(LockFaultTest, TheWaitEndsFiveSecondsAfterItBegan) {
  int64_t ended_us[2];
  for (const bool held : {false, true}) {
    Board board;
    board.CallerToCallback();
    std::optional<OtherNode> other;
    if (held) {
      other.emplace(board.bench.dir() / "phone.db.lck");
    } else {
      std::filesystem::create_directory(board.bench.dir() / "phone.db.lck");
    }
    ASSERT_EQ(board.Run().errorlevel, 1) << board.bench.Report();
    ended_us[held] = board.bench.clock.now_us();
  }
  const int64_t waited = ended_us[1] - ended_us[0];
  EXPECT_GE(waited, 5000000);
  EXPECT_LT(waited, 5200000);
}

// Another node's verdict holding the database's lock for a while: taken while our caller types
// the password, given up `hold_us` of the door's clock later.
class VerdictOfAnotherNode : public sim::EventSource {
 public:
  VerdictOfAnotherNode(Board& board, int64_t hold_us) : board_(board), hold_us_(hold_us) {
    board.bench.clock.AddSource(*this);
  }
  ~VerdictOfAnotherNode() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::optional<int64_t> NextEventUs() const override {
    if (fd_ < 0) return std::nullopt;
    return release_us_;
  }
  void AdvanceTo(int64_t us) override {
    if (!taken_ && board_.bench.terminal.text().find("carefully:") != std::string::npos) {
      const std::filesystem::path lock = board_.bench.dir() / "phone.db.lck";
      fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      struct flock l {};
      l.l_type = F_WRLCK;
      l.l_whence = SEEK_SET;
      taken_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &l) == 0;
      release_us_ = us + hold_us_;
    }
    if (fd_ >= 0 && us >= release_us_) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  bool taken() const { return taken_; }

 private:
  Board& board_;
  int64_t hold_us_;
  int fd_ = -1;
  bool taken_ = false;
  int64_t release_us_ = 0;
};

// A caller who typed the right password is not turned away because another node holds the
// database's lock for a while: the verdict waits for it up to 60 s, saying so once on the local
// screen; only a lock held longer ends the run with 1, the access not raised.
TEST(LockFaultTest, TheVerdictWaitsUpToAMinuteForTheDatabase) {
  const std::string notice = "Waiting up to 60 s for phone.db.lck, held by another node...";
  for (const int hold_s : {20, 70}) {
    SCOPED_TRACE(hold_s);
    Board board;
    board.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
    board.CallerThroughCallback();
    const VerdictOfAnotherNode other(board, int64_t{hold_s} * 1000000);
    const sim::Outcome out = board.Run();
    ASSERT_TRUE(other.taken());
    EXPECT_EQ(Count(out.local, notice), 1u) << out.local;
    if (hold_s < 60) {
      EXPECT_EQ(out.errorlevel, 0) << board.bench.Report();
      EXPECT_EQ(board.Entries(), std::vector<std::string>{CallerEntry('+', " - VALIDATED     - ")});
      EXPECT_EQ(board.ValidatedChanges(), "");
    } else {
      EXPECT_EQ(out.errorlevel, 1) << board.bench.Report();
      EXPECT_EQ(board.Entries(),
                AbortEntries("phone.db.lck: locked by another node for more than 60 s",
                             "John Doe at 217-555-0101"));
      EXPECT_EQ(board.Changed(), std::vector<std::string>{});
    }
  }
}

// A stop signal ends a lock wait at once, raised as it is anywhere; once the verdict is written
// (the record, the raised access) the run stays validated: here the attempts file's lock,
// held by another node when the validated line is due.
TEST(LockFaultTest, AStopSignalInTheValidatedLinesWaitLeavesTheCallerValidated) {
  Board board({"DIALLIMIT 3 24"});
  board.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
  board.CallerThroughCallback();
  std::optional<OtherNode> other;
  board.bench.door.platform.StopSignal = [&]() -> const char* {
    const std::string& shown = board.bench.terminal.text();
    // Taken while the caller types the password, after the dialled line was written.
    if (!other && shown.find("carefully:") != std::string::npos) {
      other.emplace(board.bench.dir() / "rvdials.lck");
    }
    return shown.find("Validation Successful") != std::string::npos ? "SIGTERM" : nullptr;
  };
  const sim::Outcome out = board.Run();
  EXPECT_EQ(out.errorlevel, 0) << board.bench.Report();
  EXPECT_EQ(board.Entries(), std::vector<std::string>{CallerEntry('+', " - VALIDATED     - ")});
  EXPECT_EQ(board.ValidatedChanges(), "");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(Count(board.Now("rvdials.txt"), " V "), 0u);  // not noted: the wait was cut short
}

// No memory left for a file call while the number is checked: the fatal error, its words in
// the ERR entry, the caller and the number in ABORTED; the line left as it stands, the port
// closed, nothing raised out of the run.
TEST(FatalFaultTest, AFileSeamOutOfMemoryEndsTheRunAsAFatalError) {
  Board board;
  board.bench.files.Throw(sim::FileCall::kOpenRecords, "phone.db");
  board.CallerToCallback();
  const size_t calls_before = board.bench.port.calls().size();
  const sim::Outcome out = board.Run();
  EXPECT_EQ(out.errorlevel, 1) << board.bench.Report();
  EXPECT_EQ(board.Entries(),
            AbortEntries("Internal Error - out of memory", std::string("John Doe at ") + kNumber));
  EXPECT_NE(out.local.find("Internal error (out of memory) - aborting run."), std::string::npos)
      << out.local;
  EXPECT_NE(out.to_caller.find("Ringvett is aborting... Please notify the Sysop."),
            std::string::npos);
  for (const std::string& call : board.PortCallsAfter(calls_before)) EXPECT_NE(call, "SetDtr 0");
  EXPECT_FALSE(board.bench.port.open());
  EXPECT_EQ(board.Changed(), std::vector<std::string>{});
}

// The text path's numbers: a mobile number of country code 1 for every ten digits.
class MobileNumbers : public NumberClassifier {
 public:
  bool KnowsRegion(const Text&) override { return true; }
  NumberClass Classify(const Text&, const Text&) override { return NumberClass::kOther; }
  Text E164(const Text& digits, const Text&) override { return "+1" + digits; }
  TextReach ForText(const Text&, const Text&) override { return TextReach::kMobile; }
};

TEST(FatalFaultTest, ARandomSourceThatFailsAtTheCodeEndsTheRunAsAFatalError) {
  Board board({"NUMBERREGION US", "SMSDEVICE /dev/ttyUSB2", "VERIFYBY SMS"});
  board.bench.door.platform.LoadNumbers = [](Text&) -> std::unique_ptr<NumberClassifier> {
    return std::make_unique<MobileNumbers>();
  };
  board.bench.door.platform.Random = [](uint8_t*, size_t) {
    throw std::runtime_error("getrandom: Function not implemented");
  };
  board.bench.modem.AddCaller().Expect("<1,A,E>: ").Type("1\r");
  const sim::Outcome out = board.Run();
  EXPECT_EQ(out.errorlevel, 1) << board.bench.Report();
  EXPECT_EQ(board.Entries(), AbortEntries("Internal Error - getrandom: Function not implemented",
                                          std::string("John Doe at ") + kNumber));
  EXPECT_NE(out.local.find("Internal error (getrandom: Function not implemented) - aborting run."),
            std::string::npos)
      << out.local;
  for (const sim::PortCall& call : board.bench.port.calls()) EXPECT_NE(call.what, "SetDtr 0");
  EXPECT_FALSE(board.bench.port.open());
  EXPECT_FALSE(board.bench.gsm_port.open());
  EXPECT_TRUE(board.bench.gsm.messages().empty());
}

}  // namespace
}  // namespace rv::faults
