// An activity log that cannot be written: a full disk, a missing folder, a folder, a FIFO or a
// device in the file's place. The entries are lost, the local screen says so once with the reason,
// and the run still reaches its outcome and errorlevel with the board's files changed only as that
// outcome changes them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "faults/board.h"

namespace rv::faults {
namespace {

using sim::DialOutcome;

struct LogPlace {
  const char* name;
  const char* logpath;
  const char* reason;
  bool failing_append = false;  // the file seam fails every append with `reason`
};

const LogPlace kPlaces[] = {
    {"FullDisk", "rv.log", "No space left on device", true},
    {"MissingFolder", "nosuch/rv.log", "No such file or directory"},
    {"FolderInItsPlace", "logdir", "Is a directory"},
    // Neither may keep the door waiting for a reader, nor take the entries for written.
    {"FifoInItsPlace", "logfifo", "Is a FIFO"},
    {"DeviceInItsPlace", "/dev/full", "Is a character device"},
};

struct Outcome {
  const char* name;
  int errorlevel;
  std::function<void(Board&)> arrange;
  std::vector<std::string> changed;
};

const Outcome kOutcomes[] = {
    {"Validated",
     0,
     [](Board& b) {
       b.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
       b.CallerThroughCallback();
     },
     {"exitinfo.bbs", "phone.db"}},
    {"UserAbort",
     5,
     [](Board& b) { b.bench.modem.AddCaller().Expect("<1,A,E>: ").Type("A\r"); },
     {}},
    {"BadNumber",
     11,
     [](Board& b) {
       b.SetFile("bad.txt", "217-555\r\n");
       b.bench.modem.AddCaller().Expect("<1,A,E>: ").Type("1\r");
     },
     {}},
    {"LostCarrier",
     9,
     [](Board& b) { b.bench.modem.AddCaller().Expect("<1,A,E>: ").HangUp(); },
     {}},
};

void PrintTo(const LogPlace& p, std::ostream* os) {
  *os << p.name;
}
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.name;
}

class LogFaultTest : public ::testing::TestWithParam<std::tuple<LogPlace, Outcome>> {};

TEST_P(LogFaultTest, TheRunReachesItsEndAndSaysOnceThatTheLogIsLost) {
  const auto& [place, outcome] = GetParam();
  Board board({std::string("LOGPATH ") + place.logpath});
  if (std::string(place.logpath) == "logdir") {
    std::filesystem::create_directory(board.bench.dir() / "logdir");
  }
  if (std::string(place.logpath) == "logfifo") {
    ASSERT_EQ(::mkfifo((board.bench.dir() / "logfifo").c_str(), 0600), 0);
  }
  if (place.failing_append)
    board.bench.files.Fail(sim::FileCall::kAppendLine, "rv.log", place.reason);
  outcome.arrange(board);
  const sim::Outcome out = board.Run();

  EXPECT_EQ(out.errorlevel, outcome.errorlevel) << board.bench.Report();
  const std::string notice = std::string("Could not write log file ") + place.logpath + " (" +
                             place.reason + ") - log entries are lost.";
  EXPECT_EQ(Count(out.local, notice), 1u) << out.local;
  EXPECT_EQ(board.Changed(), outcome.changed);
  if (outcome.errorlevel == 0) {
    EXPECT_EQ(board.ValidatedChanges(), "");
  }
  EXPECT_FALSE(board.bench.FileExists("nosuch"));
  if (std::string(place.logpath) == "logdir") {
    EXPECT_TRUE(std::filesystem::is_empty(board.bench.dir() / "logdir"));
  }
  EXPECT_FALSE(board.bench.port.open());
}

INSTANTIATE_TEST_SUITE_P(Faults, LogFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kPlaces),
                                            ::testing::ValuesIn(kOutcomes)),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) + "_" +
                                  std::get<1>(test.param).name;
                         });

// The board's EXITINFO.BBS holds the name as the caller typed it at sign-up, control bytes and
// all: it cannot add a line of its own to the log, while the database keeps it as written.
TEST(LogForgeryTest, ANameWithLineEndsWritesOnlyTheRunsOwnEntry) {
  Board board;
  const std::string forged = "X\r\n+ 12-21 05:48 *RV* - VALIDATED";
  std::string record = board.Before("exitinfo.bbs");
  record[241] = static_cast<char>(forged.size());
  record.replace(242, forged.size(), forged);
  board.SetFile("exitinfo.bbs", record);
  board.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
  board.CallerThroughCallback();
  const sim::Outcome out = board.Run();

  ASSERT_EQ(out.errorlevel, 0) << board.bench.Report();
  EXPECT_EQ(board.Entries(),
            std::vector<std::string>{"+ <stamp> *RV* - VALIDATED     - X^M^J+ 12-21 05:48 *RV* - "
                                     "VALIDATED at 5550101"});
  const std::string db = board.Now("phone.db");
  ASSERT_EQ(db.size(), board.Before("phone.db").size() + 60);
  EXPECT_EQ(db.substr(db.size() - 60 + 12, 1 + forged.size()),
            static_cast<char>(forged.size()) + forged);
}

}  // namespace
}  // namespace rv::faults
