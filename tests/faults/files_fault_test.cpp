// The board's files gone wrong: EXITINFO.BBS missing at each of its three reads (a flag line,
// the start-up, before the rewrite), short, or refusing the rewrite; the database and the
// bad-number file a folder, in a missing folder, or refusing to be written. Each run ends with
// its errorlevel and log entries, the port closed, and every other file as it was.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "faults/board.h"

namespace rv::faults {
namespace {

using sim::DialOutcome;
namespace fs = std::filesystem;

// A file the door cannot write to: read-only for a user; immutable for root, whom permissions
// do not stop. Undone when the guard goes, so that the bench can remove it.
class Unwritable {
 public:
  explicit Unwritable(fs::path path) : path_(std::move(path)) {
    if (::geteuid() != 0) {
      fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read);
      done_ = true;
      return;
    }
    done_ = SetImmutable(true);
  }
  ~Unwritable() {
    if (!done_) return;
    if (::geteuid() == 0) {
      SetImmutable(false);
    } else {
      fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  // False when the file system cannot make a file immutable.
  bool ok() const { return done_; }

 private:
  bool SetImmutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }

  fs::path path_;
  bool done_ = false;
};

void RemoveFile(Board& b, const char* name) {
  fs::remove(b.bench.dir() / name);
}

// A FIFO in the file's place: opened as a file, it would keep the door waiting for a writer or a
// reader that never comes.
void MakeFifo(Board& b, const char* name) {
  RemoveFile(b, name);
  ASSERT_EQ(::mkfifo((b.bench.dir() / name).c_str(), 0600), 0);
}

struct FileCase {
  const char* name;
  std::vector<std::string> config;
  // Arranges the fault and the caller; returns a guard to hold for the run, if any.
  std::function<std::shared_ptr<Unwritable>(Board&)> arrange;
  int errorlevel;
  std::vector<std::string> entries;
  const char* shown;                 // on the local screen
  std::vector<std::string> changed;  // the board's files the run changes
};

// The detail of an ending the door adds, once the number is chosen: the caller at the number.
const std::string kChosen = "John Doe at 217-555-0101";
// Why an Unwritable file cannot be written: its permissions, or for root its immutable flag.
const std::string kNoWrite = ::geteuid() == 0 ? "Operation not permitted" : "Permission denied";

std::vector<std::string> Validated() {
  return {CallerEntry('+', " - VALIDATED     - ")};
}

const FileCase kCases[] = {
    // rv.cfg is there but an I/O error cuts its reading short: no configuration to run on,
    // as when it is missing, whether any line was read or none.
    {"ConfigurationUnreadableFromItsStart",
     {},
     [](Board& b) {
       b.bench.files.Fail(sim::FileCall::kInputRead, "rv.cfg");
       return nullptr;
     },
     1,
     {},
     "Could not read rv.cfg - aborting run.",
     {}},
    {"ConfigurationUnreadableMidway",
     {},
     [](Board& b) {
       b.bench.files.Fail(sim::FileCall::kInputRead, "rv.cfg", "Input/output error", 1);
       return nullptr;
     },
     1,
     {},
     "Could not read rv.cfg - aborting run.",
     {}},
    {"ExitInfoMissingAtTheFlagLine",
     {},
     [](Board& b) {
       RemoveFile(b, "exitinfo.bbs");
       return nullptr;
     },
     1,
     AbortEntries("exitinfo.bbs"),
     "Could not open exitinfo.bbs - aborting run.",
     {"exitinfo.bbs"}},
    {"ExitInfoMissingAtStartUp",
     {},
     [](Board& b) {
       // In the second of pause after the port is opened: the configuration has read it.
       b.bench.modem.AddCaller().At(0.5).Do([&b] { RemoveFile(b, "exitinfo.bbs"); });
       return nullptr;
     },
     1,
     AbortEntries("exitinfo.bbs"),
     // The log keeps the design's two entries; the sysop reads why beside the message.
     "Could not open exitinfo.bbs - aborting run.\r\nNo such file or directory\r\n",
     {"exitinfo.bbs"}},
    {"ExitInfoMissingAtTheRewrite",
     {},
     [](Board& b) {
       b.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
       b.CallerToCallback().WaitCallback().Expect("carefully: ").Do([&b] {
         RemoveFile(b, "exitinfo.bbs");
       });
       b.bench.modem.AddCaller()
           .Expect("carefully: ")
           .Type("SECRET\r")
           .Expect("Hit Any Key...")
           .Type("\r");
       return nullptr;
     },
     1,
     AbortEntries("exitinfo.bbs"),
     "Could not open exitinfo.bbs - aborting run.",
     // The record written first is cut back: no raise, and no record without it.
     {"exitinfo.bbs"}},
    {"ExitInfoRefusesTheRewrite",
     {},
     [](Board& b) {
       b.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
       b.CallerThroughCallback();
       return std::make_shared<Unwritable>(b.bench.dir() / "exitinfo.bbs");
     },
     1,
     AbortEntries("exitinfo.bbs"),
     "Could not write exitinfo.bbs (",
     {}},
    {"ExitInfoShortAndNotValidated",
     {},
     [](Board& b) {
       b.SetFile("exitinfo.bbs", b.Before("exitinfo.bbs").substr(0, 400));
       b.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
       b.CallerThroughCallback("WRONG");
       return nullptr;
     },
     2,
     {CallerEntry(' ', " - NOT VALIDATED - ")},
     "Warning: exitinfo.bbs holds only 400 of 644 bytes; the rest reads as 0.",
     {}},
    {"ExitInfoIsAFifo",
     {},
     [](Board& b) {
       MakeFifo(b, "exitinfo.bbs");
       return nullptr;
     },
     1,
     AbortEntries("exitinfo.bbs"),
     "Could not open exitinfo.bbs - aborting run.\r\nIs a FIFO\r\n",
     {"exitinfo.bbs"}},
    {"GoodbyeFileIsAFifo",
     {},
     [](Board& b) {
       MakeFifo(b, "valid.txt");
       b.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
       b.CallerThroughCallback();
       return nullptr;
     },
     1,
     AbortEntries("valid.txt"),
     "Could not open valid.txt - aborting run.\r\nIs a FIFO\r\n",
     {}},
    {"DatabaseIsAFifo",
     {},
     [](Board& b) {
       MakeFifo(b, "phone.db");
       b.CallerToCallback();
       return nullptr;
     },
     1,
     AbortEntries("phone.db: Is a FIFO", kChosen),
     "Could not open phone.db: Is a FIFO - aborting run.",
     {"phone.db"}},
    {"BadNumberFileIsAFifo",
     {},
     [](Board& b) {
       MakeFifo(b, "bad.txt");
       b.CallerToCallback();
       return nullptr;
     },
     1,
     AbortEntries("bad.txt: Is a FIFO", kChosen),
     "Could not open bad.txt: Is a FIFO - aborting run.",
     {"bad.txt"}},
    {"AttemptsFileIsAFifo",
     {"DIALLIMIT 3 24"},
     [](Board& b) {
       MakeFifo(b, "rvdials.txt");
       b.CallerToCallback();
       return nullptr;
     },
     1,
     AbortEntries("rvdials.txt: Is a FIFO", kChosen),
     "Could not use rvdials.txt: Is a FIFO - aborting run.",
     {}},
    {"DatabaseIsAFolder",
     {"USERDIR phonedir"},
     [](Board& b) {
       fs::create_directory(b.bench.dir() / "phonedir");
       b.CallerToCallback();
       return nullptr;
     },
     1,
     AbortEntries("phonedir: Is a directory", kChosen),
     "Could not open phonedir: Is a directory - aborting run.",
     {}},
    // The lock file beside the database is what fails: it is what the entry names.
    {"DatabaseLockIsAFolder",
     {},
     [](Board& b) {
       fs::create_directory(b.bench.dir() / "phone.db.lck");
       b.CallerToCallback();
       return nullptr;
     },
     1,
     AbortEntries("phone.db.lck: Is a directory", kChosen),
     "Could not open phone.db.lck: Is a directory - aborting run.",
     {}},
    {"DatabaseInAMissingFolder",
     {"USERDIR nosuch/phone.db"},
     [](Board& b) {
       b.CallerToCallback();
       return nullptr;
     },
     1,
     AbortEntries("nosuch/phone.db.lck: No such file or directory", kChosen),
     "Could not open nosuch/phone.db.lck: No such file or directory - aborting run.",
     {}},
    {"DatabaseUnwritable",
     {},
     [](Board& b) {
       b.CallerToCallback();
       return std::make_shared<Unwritable>(b.bench.dir() / "phone.db");
     },
     1,
     AbortEntries("phone.db: " + kNoWrite, kChosen),
     "Could not open phone.db: ",
     {}},
    {"BadNumberFileIsAFolder",
     {"BADNUMBER baddir"},
     [](Board& b) {
       fs::create_directory(b.bench.dir() / "baddir");
       b.CallerToCallback();
       return nullptr;
     },
     1,
     AbortEntries("baddir: Is a directory", kChosen),
     "Could not open baddir: Is a directory - aborting run.",
     {}},
    {"BadNumberFileInAMissingFolder",
     {"BADNUMBER nosuch/bad.txt"},
     [](Board& b) {
       b.CallerToCallback();
       return nullptr;
     },
     1,
     AbortEntries("nosuch/bad.txt: No such file or directory", kChosen),
     "Could not open nosuch/bad.txt: No such file or directory - aborting run.",
     {}},
    {"BadNumberFileUnwritableAtTheLockout",
     {},
     [](Board& b) {
       b.bench.modem.AddDialOutcome(DialOutcome::Voice());
       b.CallerToCallback();
       return std::make_shared<Unwritable>(b.bench.dir() / "bad.txt");
     },
     10,
     AbortEntries("Voice Connection - 217-555-0101", "John Doe at 5550101"),
     "Could not add the number to the bad-number file bad.txt: ",
     {}},
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class FileFaultTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileFaultTest, EndsWithItsErrorlevelAndLeavesTheOtherFilesAlone) {
  const FileCase& c = GetParam();
  Board board(c.config);
  const std::shared_ptr<Unwritable> guard = c.arrange(board);
  if (guard && !guard->ok()) GTEST_SKIP() << "this file system cannot make a file immutable";
  const sim::Outcome out = board.Run();

  EXPECT_EQ(out.errorlevel, c.errorlevel) << board.bench.Report();
  EXPECT_EQ(board.Entries(), c.entries);
  EXPECT_NE(out.local.find(c.shown), std::string::npos) << out.local;
  EXPECT_EQ(board.Changed(), c.changed);
  EXPECT_FALSE(board.bench.port.open());
  EXPECT_FALSE(board.bench.FileExists("nosuch"));
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFaultTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A short record still validates: the rewrite is a whole record, the board's bytes first, the
// missing ones as the 0 they were read as, raised where the access is.
TEST(FileFaultTest, ShortExitInfoGrowsToOneRaisedRecordWhenValidated) {
  Board board;
  const std::string shortened = board.Before("exitinfo.bbs").substr(0, 400);
  board.SetFile("exitinfo.bbs", shortened);
  board.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
  board.CallerThroughCallback();
  const sim::Outcome out = board.Run();
  ASSERT_EQ(out.errorlevel, 0) << board.bench.Report();
  std::string want = shortened + std::string(644 - 400, '\0');
  want[361] = '\xFF';
  want[373] = 50;
  want[374] = 0;
  EXPECT_EQ(board.Now("exitinfo.bbs"), want);
  EXPECT_EQ(board.Entries(), Validated());
  // Read at the flag line (AFLAG) and again at start-up; the sysop is told once.
  EXPECT_EQ(Count(out.local, "Warning: exitinfo.bbs holds only 400 of 644 bytes"), 1u) << out.local;
}

// The database taken from the door between the screening and the verdict (made unwritable
// while the caller types the password): nothing is raised without its record; the run ends with
// 1 and says why.
TEST(FileFaultTest, DatabaseThatRefusesTheRecordRaisesNothing) {
  Board board;
  board.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
  std::shared_ptr<Unwritable> guard;
  board.CallerToCallback().WaitCallback().Expect("carefully: ").Do([&] {
    guard = std::make_shared<Unwritable>(board.bench.dir() / "phone.db");
  });
  board.bench.modem.AddCaller().Expect("carefully: ").Type(std::string(kPassword) + "\r");
  const sim::Outcome out = board.Run();
  if (!guard->ok()) GTEST_SKIP() << "this file system cannot make a file immutable";
  ASSERT_EQ(out.errorlevel, 1) << board.bench.Report();
  const std::vector<std::string> entries = board.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], "! <stamp> *RV* - ABORTED       - " + kChosen);
  EXPECT_EQ(entries[1].rfind("  <stamp> *RV* - ERR : phone.db: ", 0), 0u) << entries[1];
  EXPECT_NE(out.local.find("Could not record the number: phone.db: "), std::string::npos)
      << out.local;
  EXPECT_EQ(board.Changed(), std::vector<std::string>{});
}

// Two nodes validating one number at once: the other node records it while ours types the
// password. Looked for again under the lock, it is a duplicate: nothing raised, errorlevel 4.
TEST(FileFaultTest, ANumberRecordedMeanwhileByAnotherNodeIsADuplicateAtTheVerdict) {
  Board board;
  board.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
  board.CallerToCallback().WaitCallback().Expect("carefully: ").Do([&] {
    board.bench.WriteFile("phone.db",
                          board.Before("phone.db") + PhoneRecordBytes("555-0101", "Other Node"));
  });
  board.bench.modem.AddCaller().Expect("carefully: ").Type(std::string(kPassword) + "\r");
  const sim::Outcome out = board.Run();
  ASSERT_EQ(out.errorlevel, 4) << board.bench.Report();
  EXPECT_EQ(board.Entries(), std::vector<std::string>{CallerEntry('#', " - PHONE DUPE    - ")});
  EXPECT_NE(out.to_caller.find("This Phone Number is already in use."), std::string::npos);
  EXPECT_EQ(board.Now("exitinfo.bbs"), board.Before("exitinfo.bbs"));
  EXPECT_EQ(board.Now("phone.db"),
            board.Before("phone.db") + PhoneRecordBytes("555-0101", "Other Node"));
}

// Files written with CR alone at each line's end (an old Macintosh editor): the configuration,
// a goodbye file and the bad-number file read line by line as with CR LF.
TEST(FileFaultTest, LinesEndedByCrAloneReadAsLines) {
  auto cr_only = [](std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
      text.erase(at + 1, 1);
    }
    return text;
  };
  {
    Board board;
    board.bench.WriteFile("rv.cfg", cr_only(board.bench.ReadFile("rv.cfg")));
    board.bench.WriteFile("valid.txt", "Welcome\raboard.\r");
    board.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
    board.CallerThroughCallback();
    const sim::Outcome out = board.Run();
    ASSERT_EQ(out.errorlevel, 0) << board.bench.Report();
    EXPECT_EQ(board.Entries(), Validated());
    EXPECT_NE(out.to_caller.find("Welcome\r\naboard.\r\n"), std::string::npos) << out.to_caller;
  }
  {
    Board board;
    board.SetFile("bad.txt", cr_only(board.Before("bad.txt")) + "217-555\r");
    board.bench.modem.AddCaller().Expect("<1,A,E>: ").Type("1\r");
    const sim::Outcome out = board.Run();
    EXPECT_EQ(out.errorlevel, 11) << board.bench.Report();
  }
}

// A chosen call of the file seam fails in the middle of a validated run: what the run does then.
struct SeamCase {
  const char* name;
  std::vector<std::string> extra;  // configuration lines
  sim::FileCall call;
  const char* file;
  int errorlevel;
  std::vector<std::string> entries;
  std::vector<std::string> changed;  // the board's files that the run changed
  const char* shown;                 // on the local screen
};

void PrintTo(const SeamCase& c, std::ostream* os) {
  *os << c.name;
}

class FileSeamFaultTest : public ::testing::TestWithParam<SeamCase> {};

TEST_P(FileSeamFaultTest, WhatTheRunDoesThen) {
  const SeamCase& c = GetParam();
  Board board(c.extra);
  // An attempts line older than any window, so that the next line rewrites the file.
  board.bench.WriteFile("rvdials.txt", "1980-01-01 00:00:00 D 5550199 Old Caller\r\n");
  board.bench.modem.AddDialOutcome(DialOutcome::Connect(10));
  board.CallerThroughCallback();
  board.bench.files.Fail(c.call, c.file);
  const sim::Outcome out = board.Run();
  ASSERT_EQ(out.errorlevel, c.errorlevel) << board.bench.Report();
  EXPECT_FALSE(board.bench.files.failed().empty());
  EXPECT_EQ(board.Entries(), c.entries);
  EXPECT_EQ(board.Changed(), c.changed);
  EXPECT_EQ(Count(out.local, c.shown), 1u) << out.local;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FileSeamFaultTest,
    ::testing::Values(
        // A number that cannot be recorded raises nothing: no raise without its record.
        SeamCase{"DatabaseAppend",
                 {},
                 sim::FileCall::kRecordWrite,
                 "phone.db",
                 1,
                 AbortEntries("phone.db: Input/output error", kChosen),
                 {},
                 "Could not record the number: phone.db: Input/output error - aborting run."},
        SeamCase{"DatabaseFlush",
                 {},
                 sim::FileCall::kRecordSync,
                 "phone.db",
                 1,
                 AbortEntries("phone.db: Input/output error", kChosen),
                 {},
                 "Could not record the number: phone.db: Input/output error - aborting run."},
        // The raised access cannot be written: a fatal error, the old record whole, and the
        // number's record cut back.
        SeamCase{"ExitInfoRewrite",
                 {},
                 sim::FileCall::kReplaceHead,
                 "exitinfo.bbs",
                 1,
                 AbortEntries("exitinfo.bbs"),
                 {},
                 "Could not write exitinfo.bbs (Input/output error) - aborting run."},
        // With a dial limit set no dial goes uncounted: nothing is dialled, and after the hang-up
        // nothing more goes down the line.
        SeamCase{"AttemptsRewrite",
                 {"DIALLIMIT 3 24"},
                 sim::FileCall::kReplaceFile,
                 "rvdials.txt",
                 1,
                 AbortEntries("rvdials.txt: Input/output error", kChosen),
                 {},
                 "Could not use rvdials.txt: Input/output error - aborting run."},
        // Every entry is lost, said once; the run is what it would have been.
        SeamCase{"LogAppend",
                 {},
                 sim::FileCall::kAppendLine,
                 "rv.log",
                 0,
                 {},
                 {"exitinfo.bbs", "phone.db"},
                 "Could not write log file rv.log (Input/output error) - log entries are lost."}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace rv::faults
