/*
 * Runs CheckConfig over small configurations and compares the text it writes and the status it
 * returns: 0 without a warning or error, 1 when the worst finding is a warning, 2 when there is an
 * error, while a note leaves it alone. Many tests are tables whose rows start from kClean, are
 * altered by With and Without, and are written out by a fresh Node before the check. The expected
 * findings carry line numbers that follow from a line's place in that list, so adding or removing
 * a line of kClean shifts them throughout. File failures, the number library and the state of the
 * port are put in by the test, through the fixture's Fail, a loader and a probe.
 */
#include "driver/check_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "door/device_address.h"
#include "door/device_probe.h"
#include "driver/config.h"
#include "driver/door_fixture.h"

namespace rv {
namespace {

using testing::DoorFixture;

// A node that a run could use as it stands: every file it names is there.
const std::vector<Text> kClean = {
    "DIALPREFIX ATDT",
    "SYSOPNAME Jane Sysop",
    "DEVICE rfc2217://127.0.0.1:7000",
    "MODEMINIT ATZ|AT&C1&D2",
    "MAXATTEMPTS 3",
    "USERTIMEOUT 60",
    "LOGPATH rv.log",
    "USERDIR phones.dat",
    "BADNUMBER bad.txt",
    "VALIDGOODBYE valid.txt",
    "INVALIDGOODBYE invalid.txt",
    "LDGOODBYE ld.txt",
    "MODEMTIMEOUT 45",
};

// One node on disk, built anew for each case so that a folder made or a failure arranged for one
// case does not reach the next. A test first builds it, then sets numbers or breaks a file, and
// only then calls Check, because the check judges what it finds at that moment.
struct Node {
  DoorFixture f;
  explicit Node(const std::vector<Text>& lines) {
    Text cfg;
    for (const Text& line : lines) cfg += line + "\r\n";
    f.Write("rv.cfg", cfg);
    // These files are there so that a kClean node has nothing missing to report; their content is
    // a mere x. A case that wants a file absent names another one, such as gone.txt or new.txt. No
    // line of kClean names exitinfo.bbs, yet it belongs to the set, and the flag test removes it
    // again.
    for (const char* name : {"rv.log", "phones.dat", "bad.txt", "valid.txt", "invalid.txt",
                             "ld.txt", "exitinfo.bbs"}) {
      f.Write(name, "x");
    }
  }
  NumberLoader numbers = nullptr;  // none on this system
  // This goes without a device probe; tests that judge the port or the GSM modem by the host's
  // answers call CheckConfig themselves with one. Tests that check twice into the same text clear
  // it in between, so that a finding of the first check cannot satisfy the second.
  int Check(Text& out) { return CheckConfig(f.bench.files, "", out, numbers); }
};

// A numbering database that knows two regions.
class TwoRegions : public NumberClassifier {
 public:
  // The comparison is exact and in capitals. The case NUMBERREGION ca, which expects no finding,
  // therefore also tests that the value is raised to capitals before the library is asked about
  // it.
  bool KnowsRegion(const Text& region) override { return region == "US" || region == "CA"; }
  NumberClass Classify(const Text&, const Text&) override { return NumberClass::kOther; }
};

std::vector<Text> With(std::vector<Text> lines, const std::vector<Text>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}
std::vector<Text> Without(std::vector<Text> lines, const Text& keyword) {
  // Searching backwards from position 0 can match only at the start of the line. The blank after
  // the keyword keeps a longer keyword with the same beginning from being removed too, and it also
  // means that a bare keyword with no blank behind it would stay.
  std::erase_if(lines, [&](const Text& l) { return l.rfind(keyword + " ", 0) == 0; });
  return lines;
}

// One case's verdict: its finding in the output, or without one no `absent` there, and its
// exit status; `what` names the case.
void ExpectCase(const Text& out, int status, const Text& finding, const Text& absent, int want,
                const Text& what) {
  // With an expected finding, only its presence is tested, and other findings may stand beside it.
  // Without one, the caller chooses how strict the silence is: ": error: " lets warnings through,
  // while "rv.cfg:14:" forbids even a note on that line. The status is compared in both cases, so
  // a stray warning or error that raises it still fails the case.
  if (finding.empty()) {
    EXPECT_EQ(out.find(absent), Text::npos) << what << "\n" << out;
  } else {
    EXPECT_NE(out.find(finding), Text::npos) << what << "\n" << out;
  }
  EXPECT_EQ(status, want) << what << "\n" << out;
}

// The status alone would not show a stray note or a setting left out, so this test also reads the
// list of settings at the head of the output: which keywords it holds, in what order, and how
// text, numbers, defaults and unset values are written.
TEST(CheckConfigTest, CleanNodeShowsEverySettingAndNoFinding) {
  Node node(kClean);
  Text out;
  EXPECT_EQ(node.Check(out), 0) << out;
  EXPECT_EQ(out.find(": warning: "), Text::npos) << out;
  EXPECT_EQ(out.find(": error: "), Text::npos) << out;
  // One line a keyword of the door's table: first those the file gives, in its order, then
  // the rest with the door's defaults, in the table's order.
  std::vector<Text> shown;
  // Walks the lines at the head of the output and stops at the first empty one, which closes the
  // list of settings. The keyword is what stands before the first blank, so "PORT              0
  // (default)" gives PORT, whatever the padding behind it.
  for (size_t at = 0; at < out.size() && out[at] != '\n';) {
    const size_t end = out.find('\n', at);
    shown.push_back(out.substr(at, out.find(' ', at) - at));
    at = end + 1;
  }
  // These are the keywords of kClean in their order there; a line added to or moved in kClean must
  // be added or moved here as well.
  std::vector<Text> want = {"DIALPREFIX",  "SYSOPNAME",    "DEVICE",         "MODEMINIT",
                            "MAXATTEMPTS", "USERTIMEOUT",  "LOGPATH",        "USERDIR",
                            "BADNUMBER",   "VALIDGOODBYE", "INVALIDGOODBYE", "LDGOODBYE",
                            "MODEMTIMEOUT"};
  // The rest of the expected list is taken from the keyword table itself, skipping what kClean
  // already gives. A keyword added to the table is thus expected among the defaults without an
  // edit here, and the check fails if it does not list it.
  for (const ConfigKeyword& row : ConfigKeywords()) {
    if (std::find(want.begin(), want.end(), row.keyword) == want.end()) {
      want.emplace_back(row.keyword);
    }
  }
  EXPECT_EQ(shown, want) << out;
  EXPECT_NE(out.find("SYSOPNAME         \"Jane Sysop\"  (line 2)\n"), Text::npos) << out;
  // The | in the configured value stands for a carriage return, and the listing writes that as a
  // backslash and an r. The doubled backslash in the literal matches those two visible characters,
  // not a real carriage return, which would spoil the line on a terminal.
  EXPECT_NE(out.find("MODEMINIT         \"ATZ\\rAT&C1&D2\"  (line 4)\n"), Text::npos) << out;
  // A numeric setting is shown as the number read, without quotes, while text stands in quotes.
  // The two lines after this one tell a default that has a value, 0, from a default that is no
  // value at all, (none).
  EXPECT_NE(out.find("USERTIMEOUT       60  (line 6)\n"), Text::npos) << out;
  EXPECT_NE(out.find("PORT              0  (default)\n"), Text::npos) << out;
  EXPECT_NE(out.find("DIALLIMIT         (none)  (default)\n"), Text::npos) << out;
}

// Each row: the configuration, one finding it must give (file, line, kind and words), and the
// exit status.
TEST(CheckConfigTest, EachKindOfFinding) {
  // The status belongs to the whole configuration and not only to the finding named. MAXATTEMPTS
  // three expects a warning text and yet status 2, because the 0 it reads as is an error of its
  // own.
  struct Case {
    std::vector<Text> lines;
    // A null pointer means that only the status is compared. The text is searched for as a part of
    // the output, so many rows stop after the words that tell one finding from another and leave
    // the rest of the sentence free to change.
    const char* finding;
    int status;
  };
  const Case cases[] = {
      {Without(kClean, "SYSOPNAME"), "rv.cfg: error: SYSOPNAME missing", 2},
      {With(kClean, {"SYSOPNAME "}), "rv.cfg:14: error: SYSOPNAME is empty", 2},
      {With(kClean, {"VALIDGOODBYE gone.txt"}),
       "rv.cfg:14: error: VALIDGOODBYE \"gone.txt\" cannot be read", 2},
      {Without(kClean, "INVALIDGOODBYE"), "rv.cfg: error: INVALIDGOODBYE missing", 2},
      // Without LONGDISTANCE NOLDCALL or a window, the long-distance file is never shown.
      {Without(kClean, "LDGOODBYE"), nullptr, 0},
      {With(Without(kClean, "LDGOODBYE"), {"LONGDISTANCE noldcall"}),
       "rv.cfg: error: LDGOODBYE missing", 2},
      {With(kClean, {"LOGPATH logs/rv.log"}),
       "rv.cfg:14: error: LOGPATH \"logs/rv.log\": the folder \"logs\" does not exist, so every "
       "log entry is lost",
       2},
      {With(kClean, {"USERDIR db/phones.dat"}),
       "rv.cfg:14: error: USERDIR \"db/phones.dat\": the folder \"db\"", 2},
      {With(kClean, {"BADNUMBER no/bad.txt"}), "rv.cfg:14: error: BADNUMBER \"no/bad.txt\"", 2},
      {With(kClean, {"DEVICE fd:x"}), "rv.cfg:14: error: DEVICE \"fd:x\" does not parse", 2},
      {With(kClean, {"MODEMINT ATZ"}),
       "rv.cfg:14: warning: unknown keyword \"MODEMINT\", ignored; did you mean MODEMINIT?", 1},
      // A MAXATTEMPTS that reads as 0 is no callback at all.
      {With(kClean, {"MAXATTEMPTS three"}),
       "rv.cfg:14: warning: MAXATTEMPTS value \"three\" holds no number: the door reads 0", 2},
      {With(kClean, {"USERTIMEOUT 30"}),
       "rv.cfg:14: warning: USERTIMEOUT given twice: this line wins over line 6", 1},
      {With(kClean, {"AREACODE 1", "AREACODE 2", "AREACODE 3", "AREACODE 4", "AREACODE 5"}),
       nullptr, 0},
      {With(kClean,
            {"AREACODE 1", "AREACODE 2", "AREACODE 3", "AREACODE 4", "AREACODE 5", "AREACODE 6"}),
       "rv.cfg:19: warning: AREACODE beyond five", 1},
      // Every line beyond the limit has its own finding, not only the first.
      {With(kClean, {"AREACODE 1", "AREACODE 2", "AREACODE 3", "AREACODE 4", "AREACODE 5",
                     "AREACODE 6", "AREACODE 7"}),
       "rv.cfg:20: warning: AREACODE beyond five", 1},
      {With(kClean, {"QUICKPHONE HOMEPHONE", "QUICKPHONE DATAPHONE", "QUICKPHONE 555-0100"}),
       "rv.cfg:16: warning: QUICKPHONE beyond two", 1},
      // A line the door ignores is not judged as an entry.
      {With(kClean, {"QUICKPHONE HOMEPHONE", "QUICKPHONE DATAPHONE", "QUICKPHONE 555-0100",
                     "QUICKPHONE WORKPHONE"}),
       "rv.cfg:17: warning: QUICKPHONE beyond two", 1},
      {With(kClean, {"EDITPHONE 2", "EDITPHONE 0"}),
       "rv.cfg:15: warning: EDITPHONE given twice (first on line 14)", 1},
      {With(kClean, {"USERTIMEOUT 0"}), "rv.cfg:14: error: USERTIMEOUT 0: every prompt", 2},
      {With(kClean, {"LDSTART 900", "LDSTOP 1700"}),
       "rv.cfg:14: warning: LDSTART 900 with LDSTOP 1700 is never enforced", 1},
      {With(kClean, {"LDSTART 2300", "LDSTOP 700"}), nullptr, 0},
      {With(kClean, {"LDSTOP 700"}), "rv.cfg:14: warning: LDSTOP without LDSTART", 1},
      {With(kClean, {"MODEMINIT ATZ|AT&D3"}), "rv.cfg:14: warning: MODEMINIT lacks &C1:", 1},
      {With(kClean, {"MODEMINIT at&c1"}), "rv.cfg:14: warning: MODEMINIT lacks &D2 (or &D3):", 1},
      {With(kClean, {"DEVICE /dev/ttyNOSUCH9"}),
       "rv.cfg:14: warning: DEVICE \"/dev/ttyNOSUCH9\": it does not exist now", 1},
      {With(kClean, {"SYSNAME1\tThe Board"}), "rv.cfg:14: warning: keyword and value are", 1},
      {With(kClean, {"USERDIR"}), "rv.cfg:14: warning: USERDIR has no value", 1},
      {With(kClean, {" SYSNAME1 The Board"}), "rv.cfg:14: warning: the line begins with a blank",
       1},
      // Notes do not count: the twice-given USERDIR is what this case warns of.
      {With(kClean, {"USERDIR new.dat"}),
       "rv.cfg:14: note: USERDIR \"new.dat\": the phone-number database is absent", 1},
      {With(Without(kClean, "BADNUMBER"), {"BADNUMBER new.txt"}),
       "rv.cfg:13: note: BADNUMBER \"new.txt\": the bad-number file is absent: the door creates "
       "it\n",
       0},
      {Without(kClean, "LOGPATH"),
       "rv.cfg: warning: no LOGPATH: the door keeps no log, every entry is lost", 1},
      {With(kClean, {"EXITINFOPATH node1/EXITINFO.BBS"}),
       "rv.cfg:14: note: EXITINFOPATH \"node1/EXITINFO.BBS\" is absent now", 0},
  };
  for (const Case& c : cases) {
    Node node(c.lines);
    Text out;
    const int status = node.Check(out);
    // The last line serves as the name of the case in a failure message. For rows that only take a
    // line away it is a line left over from kClean, so the printed output is then what tells them
    // apart.
    const Text last = c.lines.back();
    if (c.finding != nullptr) {
      EXPECT_NE(out.find(c.finding), Text::npos) << last << "\n" << out;
    }
    EXPECT_EQ(status, c.status) << last << "\n" << out;
  }
}

// What makes every callback (or every run) fail, as an error with its mend; what the modem
// should be told, a warning. The callback's settings count only where the door calls back.
TEST(CheckConfigTest, SettingsThatFailEveryCall) {
  // The finding is a Text here, not a pointer as in the test before, because ExpectCase takes an
  // empty text for no finding.
  struct Case {
    std::vector<Text> lines;
    Text finding;  // empty: no finding at all
    int status;
  };
  // Takes out six keywords and puts DEVICE NONE in their place. Five of them, all but DEVICE, give
  // an error or a warning in this table when they alone are missing from a node with a port, so
  // status 0 for this node shows that the port decides whether they are needed.
  const std::vector<Text> local_only =
      With(Without(Without(Without(Without(Without(Without(kClean, "DEVICE"), "MAXATTEMPTS"),
                                           "MODEMTIMEOUT"),
                                   "DIALPREFIX"),
                           "USERTIMEOUT"),
                   "MODEMINIT"),
           {"DEVICE NONE"});
  const Case cases[] = {
      {Without(kClean, "MAXATTEMPTS"),
       "rv.cfg: error: no MAXATTEMPTS: no callback will ever be made, so every callback ends NO "
       "CONNECT (errorlevel 2); give the dialling attempts (such as MAXATTEMPTS 3)",
       2},
      {With(kClean, {"MAXATTEMPTS -1"}), "rv.cfg:14: error: MAXATTEMPTS -1: no callback", 2},
      {With(kClean, {"MODEMTIMEOUT 0"}),
       "rv.cfg:14: error: MODEMTIMEOUT 0: every dial is given up before the modem can answer, so "
       "every callback ends NO CONNECT (errorlevel 2); give the seconds to wait for a connection "
       "(such as MODEMTIMEOUT 45)",
       2},
      {Without(kClean, "MODEMTIMEOUT"), "rv.cfg: error: no MODEMTIMEOUT: every dial", 2},
      {With(kClean, {"MODEMTIMEOUT 0.5"}), "", 1},  // given twice, and a short wait is a wait
      {Without(kClean, "USERTIMEOUT"),
       "rv.cfg: error: no USERTIMEOUT: every prompt times out at once, so every run of a caller "
       "on line ends with errorlevel 8; give the seconds a caller has to answer (such as "
       "USERTIMEOUT 60)",
       2},
      {Without(kClean, "DIALPREFIX"),
       "rv.cfg: error: no DIALPREFIX: the modem is sent the bare number, no dial command, so no "
       "callback connects (errorlevel 2); give the dial command (such as DIALPREFIX ATDT)",
       2},
      {With(Without(kClean, "DIALPREFIX"), {"DIALPREFIX "}),
       "rv.cfg:13: error: DIALPREFIX is empty: the modem is sent the bare number", 2},
      {Without(kClean, "MODEMINIT"),
       "rv.cfg: warning: no MODEMINIT: nothing sets the modem to hang up when DTR drops (&D2) "
       "and to report the real carrier (&C1); give MODEMINIT AT&C1&D2| unless the modem's "
       "stored profile holds them",
       1},
      // A node without a port (local log-ons only) needs none of them.
      {local_only, "", 0},
  };
  for (const Case& c : cases) {
    Node node(c.lines);
    Text out;
    const int status = node.Check(out);
    const Text last = c.lines.back();
    // Silence means no error here, not no finding. MODEMTIMEOUT 0.5 needs this: it is the second
    // such line, so it earns a warning and status 1, but it must not be judged as 0.
    ExpectCase(out, status, c.finding, ": error: ", c.status, last);
  }
}

// The keywords of a few words are held to them, though the door reads any other value as the
// other choice; QUICKPHONE to a field or a number the menu takes; and a number the door reads
// otherwise than it stands (clamped, or held by the record as a word) is named with what it
// becomes.
TEST(CheckConfigTest, ValuesTheDoorReadsOtherwiseThanTheyStand) {
  struct Case {
    Text line;
    Text finding;  // empty: no finding on line 14
    int status;
  };
  const Text noldcall =
      "rv.cfg:14: error: LONGDISTANCE \"NOLDCALLS\": it takes NOLDCALL or LDCALL; the door reads "
      "any other value as allowing long-distance callbacks without the status line's mark; did "
      "you mean NOLDCALL?";
  // The numbers of the last rows: 99999 is held to the upper limit 32767 and -40000 to the lower
  // limit -32768. 32767.5 is first rounded to the even 32768 and then held to 32767. Negative
  // values within the range are kept, but read back from a 16-bit field without a sign they are
  // 65536 - 1 = 65535 and 65536 - 5 = 65531. The words are matched without regard to case, so
  // noldcall and strip pass, while a misspelt one is an error.
  const Case cases[] = {
      {"LONGDISTANCE NOLDCALLS", noldcall, 2},
      {"LONGDISTANCE noldcall", "", 0},
      {"LONGDISTANCE LDCALL", "", 0},
      // The door compares the whole value: a blank after the word makes it another word.
      {"LONGDISTANCE NOLDCALL ", "did you mean NOLDCALL?", 2},
      {"EDITPHONE 3",
       "rv.cfg:14: error: EDITPHONE \"3\": it takes 0, 1 or 2; the door reads any other value as "
       "0: the caller may not edit the number\n",
       2},
      {"EDITPHONE 1", "", 0},
      {"YOURCODELD NOSTIRP", "; did you mean NOSTRIP?", 2},
      {"YOURCODELD strip", "", 0},
      {"SLOWMODEM OF",
       "rv.cfg:14: error: SLOWMODEM \"OF\": it takes OFF or ON; the door reads any other value "
       "as ON: MODEMINIT goes one character at a time; did you mean OFF?",
       2},
      {"SLOWMODEM on", "", 0},
      {"DISPLAY DIREKT", "the local screen scrolls plain text; did you mean DIRECT?", 2},
      {"DISPLAY PLAIN", "", 0},
      {"HITANYKEY Y", "HITANYKEY \"Y\": it takes YES or NO; the door reads any other value as NO",
       2},
      {"HITANYKEY yes", "", 0},
      {"LDBYAREACODE YSE",
       "rv.cfg:14: error: LDBYAREACODE \"YSE\": it takes YES or NO; the door ignores this line; "
       "did you mean YES?",
       2},
      {"QUICKPHONE WORKPHONE",
       "rv.cfg:14: error: QUICKPHONE \"WORKPHONE\" is neither HOMEPHONE nor DATAPHONE, so the "
       "menu offers it as the number itself, and refuses it when it is picked: \"Invalid "
       "character in phone number... Edit your number!!\"\n",
       2},
      {"QUICKPHONE DATAPHON",
       "it when it is picked: \"Invalid character in phone number... Edit "
       "your number!!\"; did you mean DATAPHONE?",
       2},
      {"QUICKPHONE 1-212-555-0100", "\"Can't have 1 as a first digit... Edit your number!!\"", 2},
      {"QUICKPHONE ", "an empty entry is never taken when it is picked", 2},
      {"QUICKPHONE homephone", "", 0},
      {"QUICKPHONE 212-555-0100", "", 0},
      {"SECLEVEL 99999",
       "rv.cfg:14: warning: SECLEVEL \"99999\" is outside -32768 to 32767: the door reads 32767",
       1},
      {"SECLEVEL 32767.5", "the door reads 32767", 1},  // half to even: 32768
      {"SECLEVEL 32767", "", 0},
      {"WAITTIME -40000", "the door reads -32768", 1},
      {"SECLEVEL -1", "rv.cfg:14: warning: SECLEVEL -1 is below 0: EXITINFO.BBS holds it as 65535",
       1},
      {"TIMELIMIT -5", "TIMELIMIT -5 is below 0: EXITINFO.BBS holds it as 65531", 1},
  };
  for (const Case& c : cases) {
    Node node(With(kClean, {c.line}));
    Text out;
    const int status = node.Check(out);
    ExpectCase(out, status, c.finding, "rv.cfg:14:", c.status, c.line);
  }
  // The door itself reads them as it always has.
  Node node(With(kClean, {"LONGDISTANCE NOLDCALLS", "EDITPHONE 3", "QUICKPHONE WORKPHONE"}));
  Text out;
  node.Check(out);
  EXPECT_NE(out.find("LONGDISTANCE      \"NOLDCALLS\"  (line 14)\n"), Text::npos) << out;
  EXPECT_NE(out.find("EDITPHONE         \"3\" (no edits)  (line 15)\n"), Text::npos) << out;
  EXPECT_NE(out.find("QUICKPHONE        \"WORKPHONE\"  (line 16)\n"), Text::npos) << out;
}

// The files the door reads and writes, as this user finds them: one that is there must be of
// use to the door, a missing one needs a folder that takes it.
TEST(CheckConfigTest, FilesTheDoorCannotUse) {
  using sim::FileCall;
  // Besides the extra lines, each row carries a step that puts the disk into the state it is
  // about. The step takes the Node, since the folders and the failures belong to that node's own
  // fixture.
  struct Case {
    std::vector<Text> more;
    std::function<void(Node&)> make;
    Text finding;  // empty: no finding at all
    int status;
  };
  // Returns the step instead of doing it, because no node exists yet while the table is being
  // built. The inner function copies the call, the name and the error, since it runs long after
  // this one has returned; the pointers stay good because the rows pass string literals.
  const auto fail = [](FileCall call, const char* name, const char* error) {
    return [=](Node& n) { n.f.bench.files.Fail(call, name, error); };
  };
  // Puts a real folder where the configuration names a file. No error is arranged for it, so the
  // words "Is a directory" in the expected findings come from the check's own look at the disk.
  const auto folder = [](const char* name) {
    return [=](Node& n) { std::filesystem::create_directory(n.f.Path(name)); };
  };
  const Text screened = ": every run ends with errorlevel 1 when the number is screened";
  const Case cases[] = {
      {{},
       fail(FileCall::kWriteProblem, "rv.log", "Permission denied"),
       "rv.cfg:7: error: LOGPATH \"rv.log\" cannot be written (Permission denied), so every log "
       "entry is lost",
       2},
      {{"LOGPATH logs/rv.log"},
       [](Node& n) {
         std::filesystem::create_directory(n.f.Path("logs"));
         // The folder has to exist as well. Without the line before this one the finding would be
         // that the folder "logs" does not exist, which another test covers, and not that it
         // cannot take the file.
         n.f.bench.files.Fail(FileCall::kWriteProblem, "logs/rv.log", "logs/: Permission denied");
       },
       "rv.cfg:14: error: LOGPATH \"logs/rv.log\" is absent and the folder \"logs\" cannot take "
       "it (Permission denied), so every log entry is lost",
       2},
      {{"LOGPATH logdir"},
       folder("logdir"),
       "rv.cfg:14: error: LOGPATH \"logdir\" cannot be written (Is a directory)",
       2},
      {{},
       fail(FileCall::kReadProblem, "phones.dat", "Permission denied"),
       "rv.cfg:8: error: USERDIR \"phones.dat\" cannot be read and written (Permission denied)" +
           screened,
       2},
      {{},
       fail(FileCall::kWriteProblem, "phones.dat", "Permission denied"),
       "rv.cfg:8: error: USERDIR \"phones.dat\" cannot be read and written (Permission denied)",
       2},
      {{},
       fail(FileCall::kWriteProblem, "phones.dat.lck", "./: Permission denied"),
       "rv.cfg:8: error: USERDIR \"phones.dat\": its lock file \"phones.dat.lck\" cannot be "
       "created (./: Permission denied)" +
           screened,
       2},
      {{"USERDIR db/phones.dat"},
       [](Node& n) {
         std::filesystem::create_directory(n.f.Path("db"));
         n.f.bench.files.Fail(FileCall::kWriteProblem, "db/phones.dat", "db/: Permission denied");
       },
       "rv.cfg:14: error: USERDIR \"db/phones.dat\" is absent and the folder \"db\" cannot take "
       "it (Permission denied)" +
           screened,
       2},
      {{},
       fail(FileCall::kReadProblem, "bad.txt", "Permission denied"),
       "rv.cfg:9: error: BADNUMBER \"bad.txt\" cannot be read (Permission denied)" + screened,
       2},
      {{"BADNUMBER badnums"},
       folder("badnums"),
       "rv.cfg:14: error: BADNUMBER \"badnums\" cannot be read (Is a directory)",
       2},
      {{"BADNUMBER new.txt"},
       fail(FileCall::kWriteProblem, "new.txt", "./: Permission denied"),
       "rv.cfg:14: error: BADNUMBER \"new.txt\" is absent and the folder \".\" cannot take it "
       "(Permission denied)",
       2},
      {{"EXITINFOPATH node1"},
       folder("node1"),
       "rv.cfg:14: error: EXITINFOPATH \"node1\" cannot be read (Is a directory): every run ends "
       "with errorlevel 1",
       2},
      // Rewritten only to raise the access: without SECLEVEL or a flag line it is only read.
      {{"EXITINFOPATH node1/exitinfo.bbs"},
       [](Node& n) {
         std::filesystem::create_directory(n.f.Path("node1"));
         n.f.Write("node1/exitinfo.bbs", "x");
         // The file is there and can be read, but writing is refused. With no SECLEVEL and no flag
         // line the door has nothing to write into it, so the row expects silence and status 0.
         n.f.bench.files.Fail(FileCall::kWriteProblem, "node1", "Permission denied");
       },
       "",
       0},
      {{"EXITINFOPATH node1/exitinfo.bbs", "SECLEVEL 20"},
       [](Node& n) {
         std::filesystem::create_directory(n.f.Path("node1"));
         n.f.Write("node1/exitinfo.bbs", "x");
         // The same disk as in the row before, now with SECLEVEL 20, which makes the door write
         // the file. The one failure, arranged under the folder's name, has to account for both
         // refusals in the finding: the file cannot be written, and its folder cannot take a new
         // one.
         n.f.bench.files.Fail(FileCall::kWriteProblem, "node1", "Permission denied");
       },
       "rv.cfg:14: error: EXITINFOPATH \"node1/exitinfo.bbs\" cannot be written (Permission "
       "denied), nor can its folder take a new one (Permission denied): every validated caller's "
       "run ends with errorlevel 1",
       2},
  };
  for (const Case& c : cases) {
    // The node comes first and the step second: the node's constructor writes the files that the
    // step then breaks, and the folders are made inside the place the node has set up.
    Node node(With(kClean, c.more));
    c.make(node);
    Text out;
    const int status = node.Check(out);
    // Rows without extra lines would all be named by the same last line of kClean, so the finding
    // names them instead.
    const Text what = c.more.empty() ? c.finding : c.more.back();
    ExpectCase(out, status, c.finding, ": error: ", c.status, what);
  }
}

// The door's own keywords as the door reads and judges them: what it would ignore is an error on
// its line, with the door's reason, since a typing slip must not turn a protection off unseen.
TEST(CheckConfigTest, AbuseKeywordsAreJudgedAsTheDoorJudgesThem) {
  // Says whether the loader hands over a library or fails, which sets apart a region the library
  // does not know from a library that is not there. The same line, NUMBERREGION XX, is tried both
  // ways and must give two different reasons.
  enum Library { kLoads, kFails };
  struct Case {
    std::vector<Text> lines;
    Library library;
    Text finding;  // empty: no finding on line 14
    int status;
  };
  const Text two_numbers =
      ": it takes two whole numbers and nothing else, the dials and the hours, each from 1 to "
      "32767 (such as 3 24); the door ignores this line";
  const Text two_times =
      ": it takes two times of day and nothing else, each as hours x 100 + minutes or as H:MM "
      "(such as 800 2100, or 8:00 21:00); the door ignores this line";
  const Case cases[] = {
      {With(kClean, {"DIALLIMIT 3 24"}), kLoads, "", 0},
      {With(kClean, {"DIALLIMIT 0 24"}), kLoads,
       "rv.cfg:14: error: DIALLIMIT \"0 24\"" + two_numbers, 2},
      {With(kClean, {"DIALLIMIT 3 0"}), kLoads, "rv.cfg:14: error: DIALLIMIT \"3 0\": it takes", 2},
      {With(kClean, {"DIALLIMIT 3"}), kLoads, "rv.cfg:14: error: DIALLIMIT \"3\": it takes", 2},
      {With(kClean, {"DIALLIMIT 3 24h"}), kLoads, "rv.cfg:14: error: DIALLIMIT \"3 24h\": it takes",
       2},
      {With(Without(kClean, "USERDIR"), {"DIALLIMIT 3 24"}), kLoads,
       "rv.cfg:13: error: DIALLIMIT \"3 24\": it needs USERDIR, beside whose file the attempts "
       "are kept; the keyword is ignored",
       2},
      {With(kClean, {"CALLWINDOW 2200 600"}), kLoads, "", 0},
      {With(kClean, {"CALLWINDOW 8:00 21:00"}), kLoads, "", 0},
      {With(kClean, {"CALLWINDOW 800 2400"}), kLoads,
       "rv.cfg:14: error: CALLWINDOW \"800 2400\"" + two_times, 2},
      {With(kClean, {"CALLWINDOW 860 2100"}), kLoads, "rv.cfg:14: error: CALLWINDOW \"860", 2},
      {With(kClean, {"CALLWINDOW 800"}), kLoads, "rv.cfg:14: error: CALLWINDOW \"800\"", 2},
      {With(kClean, {"CALLWINDOW 800 800"}), kLoads,
       "rv.cfg:14: note: CALLWINDOW 800 800: start equal to stop means always", 0},
      {With(kClean, {"LDBYAREACODE YES"}), kLoads, "", 0},
      {With(kClean, {"LDBYAREACODE maybe"}), kLoads,
       "rv.cfg:14: error: LDBYAREACODE \"maybe\": it takes YES or NO; the door ignores this line",
       2},
      {With(kClean, {"NUMBERREGION ca"}), kLoads, "", 0},
      {With(kClean, {"NUMBERREGION usa"}), kLoads,
       "rv.cfg:14: error: NUMBERREGION \"usa\": it takes one two-letter region code", 2},
      {With(kClean, {"NUMBERREGION XX"}), kLoads,
       "rv.cfg:14: error: NUMBERREGION \"XX\": the number library knows no region \"XX\"; the "
       "keyword is ignored",
       2},
      {With(kClean, {"NUMBERREGION US"}), kFails,
       "rv.cfg:14: error: NUMBERREGION \"US\": the number library could not be loaded (no "
       "ringvett-numbers.so); the keyword is ignored",
       2},
      // The region is not judged without the library: the load is what fails.
      {With(kClean, {"NUMBERREGION XX"}), kFails, "could not be loaded", 2},
  };
  for (const Case& c : cases) {
    Node node(c.lines);
    // A loader reports failure by returning null and putting the reason in error; the finding then
    // quotes that reason in brackets. Holding c by reference is sound, because the node and its
    // loader are gone before the loop moves on to the next row.
    node.numbers = [&c](Text& error) -> std::unique_ptr<NumberClassifier> {
      if (c.library == kLoads) return std::make_unique<TwoRegions>();
      error = "no ringvett-numbers.so";
      return nullptr;
    };
    Text out;
    const int status = node.Check(out);
    const Text last = c.lines.back();
    ExpectCase(out, status, c.finding, "rv.cfg:14:", c.status, last);
  }
}

// VERIFYBY and its keywords, read strictly and judged as the door judges them at start-up: SMS
// and CHOICE without what they need go back to the callback, and say so as an error.
TEST(CheckConfigTest, TextMessageKeywordsAreJudgedAsTheDoorJudgesThem) {
  const std::vector<Text> texting =
      With(kClean, {"NUMBERREGION US", "SMSDEVICE rfc2217://127.0.0.1:7001", "SYSNAME1 The Board"});
  // Ends the findings where the value of VERIFYBY is valid but something it needs is missing. A
  // value that is no known word ends otherwise, with "the door ignores this line".
  const Text calls_back = ": the door calls back instead; the keyword is ignored";
  struct Case {
    std::vector<Text> lines;
    Text finding;  // empty: no finding at all
    int status;
  };
  // The length in the long SMSTEXT row adds up as follows: The Board is 9 characters, then a
  // blank, 150 times x, another blank and a code of 6, together 167, which is 7 over the 160 of
  // one message. The text is thus measured and searched for bad characters after it is filled in,
  // so SYSNAME1 alone can spoil the default text, as the row with The {Board} shows.
  const Case cases[] = {
      {With(texting, {"VERIFYBY SMS"}), "", 0},
      {With(texting, {"VERIFYBY choice", "SMSTEXT %s code: %c (100%%)", "SMSCODETIME 15"}), "", 0},
      {With(Without(texting, "SMSDEVICE"), {"SMSDEVICE /dev/ttyUSB2", "VERIFYBY CALLBACK"}), "", 0},
      {With(texting, {"VERIFYBY TEXT"}),
       "rv.cfg:17: error: VERIFYBY \"TEXT\": it takes CALLBACK, SMS or CHOICE; the door ignores "
       "this line",
       2},
      {With(Without(texting, "NUMBERREGION"), {"VERIFYBY SMS"}),
       "rv.cfg:16: error: VERIFYBY \"SMS\": it needs NUMBERREGION, since the number is sent in "
       "E.164 form" +
           calls_back,
       2},
      {With(Without(texting, "SMSDEVICE"), {"VERIFYBY CHOICE"}),
       "rv.cfg:16: error: VERIFYBY \"CHOICE\": it needs SMSDEVICE, the GSM modem the message is "
       "sent through" +
           calls_back,
       2},
      {With(Without(texting, "SMSDEVICE"), {"SMSDEVICE fd:0"}),
       "rv.cfg:16: error: SMSDEVICE \"fd:0\": it takes the GSM modem's own serial device or "
       "rfc2217://host:port, not fd:N or NONE; the door ignores this line",
       2},
      {With(Without(texting, "SMSDEVICE"), {"SMSDEVICE rfc2217://127.0.0.1:7000", "VERIFYBY SMS"}),
       "rv.cfg:16: error: SMSDEVICE \"rfc2217://127.0.0.1:7000\": it names the caller's line "
       "(DEVICE), not a GSM modem; the keyword is ignored",
       2},
      {With(texting, {"VERIFYBY SMS", "SMSTEXT Code `%c`"}),
       "rv.cfg:18: error: SMSTEXT \"Code `%c`\": filled in with the code and SYSNAME1, it holds "
       "\"`\" (60h, in no table of the GSM alphabet), which a text message cannot carry (it "
       "takes letters, digits, the blank and !\"#$%&'()*+,-./:;<=>?@_); the default text is sent "
       "instead; the keyword is ignored",
       2},
      {With(texting, {"VERIFYBY SMS", "SMSTEXT %s " + Text(150, 'x') + " %c"}),
       "it is 167 characters long, more than the 160 of one text message", 2},
      {With(texting, {"SMSTEXT your code"}),
       "rv.cfg:17: error: SMSTEXT \"your code\": it must hold %c, where the code goes", 2},
      {With(texting, {"SMSTEXT %c is %d"}),
       "rv.cfg:17: error: SMSTEXT \"%c is %d\": a % is followed by c (the code), s (SYSNAME1) or "
       "% (a percent sign) and nothing else",
       2},
      {With(texting, {"SYSNAME1 The {Board}", "VERIFYBY SMS"}),
       "rv.cfg:18: error: VERIFYBY \"SMS\": no text message can be sent: the default SMSTEXT "
       "filled in with SYSNAME1, it holds \"{\" (7Bh, only in its extension table) and \"}\" "
       "(7Dh, only in its extension table), which a text message cannot carry",
       2},
      {With(texting, {"SMSCODETIME 0"}),
       "rv.cfg:17: error: SMSCODETIME \"0\": it takes one whole number of minutes from 1 to 1440",
       2},
      {With(Without(texting, "USERDIR"), {"VERIFYBY SMS"}),
       "rv.cfg:16: error: VERIFYBY \"SMS\": it needs USERDIR, beside whose file the texts are "
       "counted for their limits" +
           calls_back,
       2},
      // The limits on the texts, read strictly: a value the door cannot read is an error, and
      // the limit in force stays.
      {With(texting, {"VERIFYBY SMS", "SMSLIMIT 5 48", "SMSHOURLY 100"}), "", 0},
      {With(texting, {"VERIFYBY SMS", "SMSLIMIT 0 24"}),
       "rv.cfg:18: error: SMSLIMIT \"0 24\": it takes two whole numbers and nothing else, the "
       "texts and the hours, each from 1 to 32767 (such as 3 24); the limit stays 3 24; the door "
       "ignores this line",
       2},
      {With(texting, {"SMSLIMIT 3 24h"}), "rv.cfg:17: error: SMSLIMIT \"3 24h\"", 2},
      {With(texting, {"SMSHOURLY twenty"}),
       "rv.cfg:17: error: SMSHOURLY \"twenty\": it takes one whole number of texts from 1 to "
       "32767; the limit stays 20; the door ignores this line",
       2},
      {With(texting, {"VERIFYBY SMSS"}),
       "rv.cfg:17: error: VERIFYBY \"SMSS\": it takes CALLBACK, SMS or CHOICE; the door ignores "
       "this line; did you mean SMS?",
       2},
      // Every caller gets a text message: the callback's settings are not needed.
      {With(Without(Without(Without(Without(texting, "MAXATTEMPTS"), "MODEMTIMEOUT"), "DIALPREFIX"),
                    "MODEMINIT"),
            {"VERIFYBY SMS"}),
       "", 0},
      {With(Without(Without(texting, "MODEMTIMEOUT"), "DIALPREFIX"), {"VERIFYBY CHOICE"}),
       "rv.cfg: error: no DIALPREFIX", 2},
  };
  for (const Case& c : cases) {
    Node node(c.lines);
    node.numbers = [](Text&) -> std::unique_ptr<NumberClassifier> {
      return std::make_unique<TwoRegions>();
    };
    Text out;
    const int status = node.Check(out);
    const Text last = c.lines.back();
    // With VERIFYBY SMS the rows may leave out MAXATTEMPTS, MODEMTIMEOUT, DIALPREFIX and MODEMINIT
    // and still expect status 0. CHOICE can still lead to a callback, so there the missing
    // DIALPREFIX is an error again.
    ExpectCase(out, status, c.finding, ": error: ", c.status, last);
  }
}

// VERIFYBY turned back to the callback for another keyword's sake is listed after that
// keyword's finding, its cause, wherever the lines stand.
TEST(CheckConfigTest, AConsequenceFollowsItsCause) {
  Node node(
      With(kClean, {"NUMBERREGION US", "VERIFYBY SMS", "SMSDEVICE rfc2217://127.0.0.1:7000"}));
  node.numbers = [](Text&) -> std::unique_ptr<NumberClassifier> {
    return std::make_unique<TwoRegions>();
  };
  Text out;
  EXPECT_EQ(node.Check(out), 2) << out;
  const size_t cause = out.find(
      "rv.cfg:16: error: SMSDEVICE \"rfc2217://127.0.0.1:7000\": it names the caller's line");
  const size_t consequence = out.find(
      "rv.cfg:15: error: VERIFYBY \"SMS\": it needs SMSDEVICE, the GSM modem the "
      "message is sent through: the door calls back instead; the keyword is ignored "
      "(because of line 16)\n");
  ASSERT_NE(cause, Text::npos) << out;
  // Both must be found before their places are compared. A text that is not found gives npos, the
  // largest value there is, so a missing consequence would otherwise count as standing after its
  // cause and pass.
  ASSERT_NE(consequence, Text::npos) << out;
  EXPECT_LT(cause, consequence) << out;
}

// SMSDEVICE's device as the host finds it, judged as DEVICE is, in the GSM modem's words.
TEST(CheckConfigTest, SmsDeviceJudgedByWhatTheHostFinds) {
  using K = DeviceFacts::Kind;
  struct Case {
    K kind;
    Text finding;
    int status;
  } cases[] = {
      {K::kTerminal, "", 0},
      {K::kMissing,
       "rv.cfg:14: warning: SMSDEVICE \"/dev/ttyUSB2\": it does not exist now (the GSM modem "
       "unplugged?)",
       1},
      {K::kRegularFile,
       "rv.cfg:14: error: SMSDEVICE \"/dev/ttyUSB2\" is a regular file, not a serial line: no "
       "GSM modem answers there and no text message can be sent",
       2},
  };
  for (const Case& c : cases) {
    Node node(With(kClean, {"SMSDEVICE /dev/ttyUSB2"}));
    Text out;
    const int status =
        CheckConfig(node.f.bench.files, "", out, node.numbers, [&](const DeviceAddress& a) {
          DeviceFacts f;
          // The probe may be asked about DEVICE as well, which is a network address in kClean.
          // Answering kUnknown for anything but the GSM modem's path gives no finding there, so
          // the status comes from SMSDEVICE alone.
          f.kind = a.path == "/dev/ttyUSB2" ? c.kind : K::kUnknown;
          return f;
        });
    ExpectCase(out, status, c.finding, "rv.cfg:14:", c.status, Text());
  }
}

// SMSDEVICE naming the caller's line is known however either is written: the host resolves a
// path or a descriptor to its device and a host to its addresses, and one in common is one line.
TEST(CheckConfigTest, SmsDeviceOnTheCallersLineIsKnownAsTheHostResolvesIt) {
  using K = DeviceFacts::Kind;
  // Plays the host's resolver and device table for both keywords at once. Two addresses count as
  // one line when their file_id is the same or when they share an endpoint, so the spelling of the
  // two values does not matter.
  const auto probe = [](const DeviceAddress& a) {
    DeviceFacts f;
    f.kind = K::kTerminal;
    if (a.kind == DeviceAddress::Kind::kNetwork) {
      if (a.host == "localhost") f.endpoints = {"::1 " + a.service, "127.0.0.1 " + a.service};
      if (a.host == "127.0.0.1" || a.host == "::ffff:127.0.0.1") {
        f.endpoints = {"127.0.0.1 " + a.service};
      }
    } else if (a.path == "/dev/ttyS0" || a.path == "/dev/modem" || a.fd == 0) {
      // Two paths and descriptor 0 lead to one device, as a link or a handed-over line would. This
      // relies on an address given as a path not having 0 as its fd; otherwise /dev/ttyUSB2 would
      // land here too and its row, which expects two different lines, would fail.
      f.file_id = "device c 4:64";
    } else {
      f.file_id = "device c 188:0";
    }
    return f;
  };
  const Text same =
      ": it names the caller's line (DEVICE), not a GSM modem; the keyword is ignored";
  struct Case {
    Text device, sms_device;
    bool same;
  } cases[] = {
      {"rfc2217://127.0.0.1:7000", "rfc2217://localhost:7000", true},
      {"rfc2217://127.0.0.1:7000", "rfc2217://[::ffff:127.0.0.1]:7000", true},
      {"rfc2217://localhost:7000", "rfc2217://127.0.0.1:7000", true},
      {"rfc2217://127.0.0.1:7000", "rfc2217://localhost:7001", false},
      {"/dev/ttyS0", "/dev/modem", true},
      {"fd:0", "/dev/ttyS0", true},
      {"/dev/ttyS0", "/dev/ttyUSB2", false},
      {"/dev/ttyS0", "rfc2217://127.0.0.1:7000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device + " " + c.sms_device);
    // Both devices are given anew in each row, with all that VERIFYBY SMS needs. If the lines
    // differ, nothing is left to report and the status is 0; if they are one, the refused
    // SMSDEVICE makes it 2.
    Node node(With(Without(kClean, "DEVICE"), {"DEVICE " + c.device, "NUMBERREGION US",
                                               "SMSDEVICE " + c.sms_device, "VERIFYBY SMS"}));
    node.numbers = [](Text&) -> std::unique_ptr<NumberClassifier> {
      return std::make_unique<TwoRegions>();
    };
    Text out;
    const int status = CheckConfig(node.f.bench.files, "", out, node.numbers, probe);
    const Text finding = "SMSDEVICE " + QuotedText(c.sms_device) + same;
    // Tests both directions at once: the finding must be there when the row says the two are one
    // line, and must be missing when they are not.
    EXPECT_EQ(out.find(finding) != Text::npos, c.same) << out;
    EXPECT_EQ(status, c.same ? 2 : 0) << out;
  }
}

// What the door would ignore is shown as ignored, without a value; a keyword given twice stands
// where its winning line does, one that collects where its first line does.
TEST(CheckConfigTest, SettingsInTheFilesOrderIgnoredOnesWithoutAValue) {
  Node node({"USERTIMEOUT 60", "CALLWINDOW 800 -1", "AREACODE 217", "SYSOPNAME Jane Sysop",
             "AFLAG X?", "USERTIMEOUT 90", "AREACODE 309", "BFLAG X?", "BFLAG XN", "DIALLIMIT 0 24",
             "DIALLIMIT 3 24", "USERDIR phones.dat"});
  node.numbers = [](Text&) -> std::unique_ptr<NumberClassifier> {
    return std::make_unique<TwoRegions>();
  };
  Text out;
  node.Check(out);
  // Cuts the list just before the first line that shows a default: it finds the mark, goes back to
  // the line break before it and keeps what stands in front. What remains are the settings that
  // the file itself gives.
  const Text settings = out.substr(0, out.rfind('\n', out.find("  (default)")));
  EXPECT_EQ(settings,
            "CALLWINDOW        (ignored)  (line 2)\n"
            "AREACODE          \"217\" \"309\"  (lines 3, 7)\n"
            "SYSOPNAME         \"Jane Sysop\"  (line 4)\n"
            "AFLAG             (ignored)  (line 5)\n"
            "USERTIMEOUT       90  (line 6)\n"
            "BFLAG             \"XN\"  (line 9)\n"
            "DIALLIMIT         3 24  (line 11)\n"
            "USERDIR           \"phones.dat\"  (line 12)")
      << out;
  EXPECT_NE(out.find("\nPORT              0  (default)\n"), Text::npos) << out;
  // A value that turns the keyword off on the last line shows it ignored, its lines all named.
  Node off(With(kClean, {"DIALLIMIT 3 24", "DIALLIMIT 0 24"}));
  out.clear();
  off.Check(out);
  EXPECT_NE(out.find("\nDIALLIMIT         (ignored)  (line 15)\n"), Text::npos) << out;
}

// A numbering database that knows the UK's plan, as far as these tests ask.
class UnitedKingdom : public NumberClassifier {
 public:
  bool KnowsRegion(const Text& region) override { return region == "GB"; }
  NumberClass Classify(const Text&, const Text&) override { return NumberClass::kOther; }
  int CountryCodeOf(const Text&) override { return 44; }
  // Gives each of the four verdicts for at least one entry, so that each wording of the check can
  // be reached: 020 and 0161 are area codes, 0207 belongs to 020, 07400 has no area, and anything
  // else, such as 999, begins no number. Only the verdict kOtherAreaCode fills read, with the code
  // to name in the warning.
  AreaCodeVerdict JudgeAreaCode(const Text& entry, const Text&, Text& read) override {
    if (entry == "020" || entry == "0161") return AreaCodeVerdict::kAreaCode;
    if (entry == "0207") {
      read = "020";
      return AreaCodeVerdict::kOtherAreaCode;
    }
    return entry == "07400" ? AreaCodeVerdict::kNoArea : AreaCodeVerdict::kNoNumber;
  }
};

// Outside North America the number decides long distance by the AREACODE entries, each judged
// by the library; the North American keywords are noted as doing nothing, and a refusal of
// long distance without an area that is local warned of.
TEST(CheckConfigTest, ARegionsPlanJudgesItsAreaCodesAndNotesTheNorthAmericanKeywords) {
  const NumberLoader uk = [](Text&) -> std::unique_ptr<NumberClassifier> {
    return std::make_unique<UnitedKingdom>();
  };
  Node node(With(kClean, {"NUMBERREGION GB", "AREACODE 020", "AREACODE 0207", "AREACODE 07400",
                          "AREACODE 999", "AREACODE 0161", "LDBYAREACODE YES", "YOURCODELD NOSTRIP",
                          "LONGDISTANCE NOLDCALL"}));
  node.numbers = uk;
  Text out;
  EXPECT_EQ(node.Check(out), 1) << out;
  for (const char* want :
       {"rv.cfg:16: warning: AREACODE \"0207\" is no area code of GB: the number library reads "
        "020 as the area code of numbers that begin with it",
        "rv.cfg:17: warning: AREACODE \"07400\" is no area code of GB: numbers that begin "
        "with it have no area",
        "rv.cfg:18: warning: AREACODE \"999\" is no area code of GB: the number library knows "
        "no number of GB that begins with it",
        "rv.cfg:20: note: LDBYAREACODE is not needed under NUMBERREGION GB",
        "rv.cfg:21: note: YOURCODELD does not apply under NUMBERREGION GB"}) {
    EXPECT_NE(out.find(want), Text::npos) << want << "\n" << out;
  }
  EXPECT_EQ(out.find("AREACODE \"020\" is"), Text::npos) << out;
  EXPECT_EQ(out.find("AREACODE \"0161\" is"), Text::npos) << out;
  // One good area code is enough for LONGDISTANCE NOLDCALL to make sense, so the warning about
  // having none must stay away although three of the five entries were faulted.
  EXPECT_EQ(out.find("without AREACODE"), Text::npos) << out;

  // No area at all: every callback is long distance, and refused.
  Node bare(
      With(kClean, {"NUMBERREGION GB", "LONGDISTANCE NOLDCALL", "LDSTART 2300", "LDSTOP 700"}));
  bare.numbers = uk;
  out.clear();
  EXPECT_EQ(bare.Check(out), 1) << out;
  EXPECT_NE(out.find("rv.cfg:15: warning: LONGDISTANCE NOLDCALL without AREACODE: under "
                     "NUMBERREGION GB no number is local"),
            Text::npos)
      << out;
  EXPECT_NE(out.find("rv.cfg:16: warning: LDSTART 2300 without AREACODE"), Text::npos) << out;

  // North America: none of it.
  Node us(With(kClean, {"NUMBERREGION US", "LDBYAREACODE YES", "YOURCODELD NOSTRIP",
                        "LONGDISTANCE NOLDCALL"}));
  us.numbers = [](Text&) -> std::unique_ptr<NumberClassifier> {
    return std::make_unique<TwoRegions>();
  };
  out.clear();
  // Status 0 shows that under US the same keywords, and NOLDCALL without an AREACODE, give neither
  // a warning nor an error.
  EXPECT_EQ(us.Check(out), 0) << out;
}

// The port as the host found it, judged: what cannot be a serial line or cannot be opened by
// this user is an error, what may be there at the first call (an unplugged adapter, a
// descriptor the board hands over) a warning.
TEST(CheckConfigTest, DeviceJudgedByWhatTheHostFinds) {
  using K = DeviceFacts::Kind;
  auto facts = [](K kind, const char* problem = "") {
    DeviceFacts f;
    f.kind = kind;
    f.problem = problem;
    return f;
  };
  // The base for the refusals that follow: a real terminal which the user may not open, belonging
  // to a group the user is not in. The later variants are copies with a few fields changed, so a
  // change here reaches them as well.
  DeviceFacts denied = facts(K::kTerminal);
  denied.read_write = false;
  denied.access_problem = "Permission denied";
  denied.user = "nobody";
  denied.group = "dialout";
  denied.in_group = false;
  DeviceFacts denied_in_group = denied;
  // Being in the group already and still refused, the user gains nothing by joining it, so the
  // finding must end without the advice to do so.
  denied_in_group.in_group = true;
  // Root's alone: joining its group would be the wrong mend (and give far more than the line).
  DeviceFacts root_only = denied;
  root_only.owner = "root";
  root_only.group = "root";
  root_only.root_group = true;
  // The mode is octal. In 0600 the middle digit, the group's share, is 0, so no group can use the
  // device. The 0660 of the next variant lets the group in, but that group is root.
  root_only.mode = 0600;
  root_only.kernel_name = "ttyS0";
  root_only.in_dialout = false;
  DeviceFacts root_group = root_only;
  root_group.mode = 0660;
  // The user is in dialout already, so the mend for this variant ends with the udev commands and
  // leaves out adduser, unlike the one for root_only.
  root_group.in_dialout = true;
  // A group that may not use it either: the user's membership would not help.
  DeviceFacts dialout_0600 = root_only;
  dialout_0600.group = "dialout";
  dialout_0600.root_group = false;
  dialout_0600.in_group = true;
  dialout_0600.in_dialout = true;
  DeviceFacts uucp = denied;
  uucp.group = "uucp";
  DeviceFacts unresolved;
  unresolved.resolves = false;
  unresolved.resolve_problem = "Name or service not known";
  DeviceFacts resolver_down = unresolved;
  // Only this flag and the wording differ from the failure above, and it turns the error into a
  // warning: a resolver that cannot answer now may do so by the first call, while an unknown name
  // stays unknown.
  resolver_down.resolve_temporary = true;
  resolver_down.resolve_problem = "Temporary failure in name resolution";
  const Text no_modem = ", not a serial line: no modem answers there and no callback can be made";
  const Text ends = ": the port cannot be opened and every run ends with errorlevel 6";
  struct Case {
    Text device;  // the DEVICE line ("PORT 1" instead of it for the default path)
    DeviceFacts found;
    Text finding;  // empty: no finding on its line
    int status;
  };
  // The DEVICE of kClean is taken out first, so the port's line is 13. PORT 1 has no DEVICE and is
  // judged as /dev/ttyS1, which the finding says so that the path does not come as a surprise. An
  // absent path or a descriptor that is not open is a warning, while something of the wrong kind
  // or a refusal is an error. Port 00080 passes, since leading zeros do not take 80 out of the
  // range.
  const Case cases[] = {
      {"DEVICE /dev/ttyUSB0", facts(K::kTerminal), "", 0},
      {"DEVICE /dev/ttyUSB0", facts(K::kUnknown), "", 0},
      {"DEVICE /dev/ttyUSB0", facts(K::kMissing, "No such file or directory"),
       "rv.cfg:13: warning: DEVICE \"/dev/ttyUSB0\": it does not exist now (a USB adapter "
       "unplugged?)",
       1},
      {"PORT 1", facts(K::kMissing),
       "rv.cfg:13: warning: no DEVICE, so the port is \"/dev/ttyS1\": it does not exist now", 1},
      {"DEVICE /etc/passwd", facts(K::kRegularFile),
       "rv.cfg:13: error: DEVICE \"/etc/passwd\" is a regular file" + no_modem, 2},
      {"DEVICE /dev", facts(K::kFolder), "rv.cfg:13: error: DEVICE \"/dev\" is a folder" + no_modem,
       2},
      {"DEVICE /dev/null", facts(K::kOtherCharDevice),
       "rv.cfg:13: error: DEVICE \"/dev/null\" is a character device that is no terminal" +
           no_modem,
       2},
      {"DEVICE /run/modem.sock", facts(K::kSocket), "is a socket" + no_modem, 2},
      {"DEVICE /run/modem.fifo", facts(K::kOther, "a pipe"), "is a pipe" + no_modem, 2},
      {"DEVICE /root/tty", facts(K::kUnreachable, "Permission denied"),
       "rv.cfg:13: error: DEVICE \"/root/tty\" cannot be looked at (Permission denied)" + ends, 2},
      {"DEVICE /dev/ttyS0", denied,
       "rv.cfg:13: error: DEVICE \"/dev/ttyS0\": the user nobody may not read and write it "
       "(Permission denied); it belongs to the group dialout, which nobody is not in (adduser "
       "nobody dialout, then log in again)" +
           ends,
       2},
      {"DEVICE /dev/ttyS0", denied_in_group,
       "rv.cfg:13: error: DEVICE \"/dev/ttyS0\": the user nobody may not read and write it "
       "(Permission denied)" +
           ends,
       2},
      {"DEVICE /dev/ttyS0", root_only,
       "rv.cfg:13: error: DEVICE \"/dev/ttyS0\": the user nobody may not read and write it "
       "(Permission denied); it belongs to root and the group root with mode 0600, which lets no "
       "group use it: give it to the group dialout with mode 0660 by a udev rule, such as "
       "KERNEL==\"ttyS0\", GROUP=\"dialout\", MODE=\"0660\" in "
       "/etc/udev/rules.d/99-ringvett.rules, then udevadm control --reload and udevadm trigger, "
       "and adduser nobody dialout, then log in again" +
           ends,
       2},
      {"DEVICE /dev/ttyS0", root_group,
       "with mode 0660, which lets only root's group use it: give it to the group dialout with "
       "mode 0660 by a udev rule, such as KERNEL==\"ttyS0\", GROUP=\"dialout\", MODE=\"0660\" "
       "in /etc/udev/rules.d/99-ringvett.rules, then udevadm control --reload and udevadm "
       "trigger" +
           ends,
       2},
      {"DEVICE /dev/ttyUSB0", dialout_0600,
       "it belongs to root and the group dialout with mode 0600, which lets no group use it: "
       "give it to the group dialout with mode 0660 by a udev rule",
       2},
      {"DEVICE /dev/ttyS0", uucp,
       "; it belongs to the group uucp, which nobody is not in (adduser nobody uucp, then log in "
       "again)" +
           ends,
       2},
      {"DEVICE fd:0", facts(K::kTerminal), "", 0},
      {"DEVICE fd:0", facts(K::kSocket), "", 0},
      {"DEVICE fd:0", facts(K::kUnreachable, "Input/output error"),
       "rv.cfg:13: error: DEVICE \"fd:0\": descriptor 0 of this check cannot be looked at "
       "(Input/output error): every run ends with errorlevel 6",
       2},
      {"DEVICE fd:3", facts(K::kNotOpen),
       "rv.cfg:13: warning: DEVICE \"fd:3\": descriptor 3 of this check is not open; the board "
       "must hand the door its line as descriptor 3",
       1},
      {"DEVICE fd:0", facts(K::kOther, "a pipe"),
       "rv.cfg:13: error: DEVICE \"fd:0\": descriptor 0 of this check is open on a pipe, where "
       "the door needs the board's line, a terminal or a socket: no modem answers there\n",
       2},
      {"DEVICE fd:0", facts(K::kOtherCharDevice),
       "is open on a character device that is no terminal, where the door needs the board's "
       "line, a terminal or a socket: no modem answers there\n",
       2},
      {"DEVICE fd:0", facts(K::kRegularFile), "is open on a regular file, where the door needs", 2},
      {"DEVICE rfc2217://127.0.0.1:7000", unresolved,
       "rv.cfg:13: error: DEVICE \"rfc2217://127.0.0.1:7000\": \"127.0.0.1\" port \"7000\" "
       "cannot be resolved (Name or service not known)" +
           ends,
       2},
      {"DEVICE rfc2217://modems.lan:2001", resolver_down,
       "rv.cfg:13: warning: DEVICE \"rfc2217://modems.lan:2001\": \"modems.lan\" port \"2001\" "
       "cannot be resolved (Temporary failure in name resolution): the resolver could not "
       "answer now",
       1},
      {"DEVICE rfc2217://127.0.0.1:00080", facts(K::kUnknown), "", 0},
      {"DEVICE NONE", denied, "", 0},
  };
  for (const Case& c : cases) {
    Node node(With(Without(kClean, "DEVICE"), {c.device}));
    // Records what the check asks about. The probe gives the row's answer to any question, so
    // without this record a check that asked about the wrong address would go unnoticed.
    std::vector<DeviceAddress> asked;
    Text out;
    const int status =
        CheckConfig(node.f.bench.files, "", out, node.numbers, [&](const DeviceAddress& a) {
          asked.push_back(a);
          return c.found;
        });
    ExpectCase(out, status, c.finding, "rv.cfg:13:", c.status, c.device);
    // Holds for all rows, not only those about root: whatever is wrong with the port, the finding
    // must not tell a user to join the group root.
    EXPECT_EQ(out.find("adduser nobody root"), Text::npos) << out;
    // Asked once, for the port as the door parses it; never for NONE.
    if (c.device == "DEVICE NONE") {
      EXPECT_TRUE(asked.empty());
    } else {
      // This has to be an ASSERT, because the lines below read asked[0], which does not exist if
      // the probe was not called.
      ASSERT_EQ(asked.size(), 1u) << c.device;
      const Text value = c.device.substr(c.device.find(' ') + 1);
      // The expected address is made by the door's own parser from the same value, so the probe is
      // shown to receive what the door would open. For PORT 1 the value is the path derived from
      // the port number.
      const DeviceAddress want = ParseDevice(c.device == "PORT 1" ? "/dev/ttyS1" : value);
      EXPECT_EQ(asked[0].kind, want.kind) << c.device;
      EXPECT_EQ(asked[0].path + asked[0].host + asked[0].service,
                want.path + want.host + want.service);
      EXPECT_EQ(asked[0].fd, want.fd) << c.device;
    }
  }
}

// A port number outside 1 to 65535 needs no resolver to be wrong: an error without a probe,
// and the probe is not asked.
TEST(CheckConfigTest, NetworkPortNumberOutOfRangeIsAnError) {
  // Covers both ends and odd spellings: 0 and 000 lie below the range, 65536 is the first number
  // above it, and 1234567 has more digits than a valid port can need. The finding repeats the
  // digits as written, so 000 is not shortened to 0.
  for (const char* port : {"0", "99999", "65536", "000", "1234567"}) {
    Node node(With(Without(kClean, "DEVICE"), {Text("DEVICE rfc2217://127.0.0.1:") + port}));
    Text out;
    bool asked = false;
    const DeviceProbe probe = [&](const DeviceAddress&) {
      asked = true;
      return DeviceFacts{};
    };
    // Checks once without a probe and once with one, since the range must be judged either way.
    // The flag is looked at after both rounds and must still be false.
    for (const DeviceProbe& p : {DeviceProbe(), probe}) {
      out.clear();
      EXPECT_EQ(CheckConfig(node.f.bench.files, "", out, nullptr, p), 2) << port << "\n" << out;
      EXPECT_NE(out.find(Text("rv.cfg:13: error: DEVICE \"rfc2217://127.0.0.1:") + port +
                         "\": port number " + port + " is outside 1 to 65535"),
                Text::npos)
          << out;
    }
    EXPECT_FALSE(asked) << port;
  }
  // The largest valid port must pass, which catches a comparison that is off by one.
  Node node(With(Without(kClean, "DEVICE"), {"DEVICE rfc2217://127.0.0.1:65535"}));
  Text out;
  EXPECT_EQ(CheckConfig(node.f.bench.files, "", out, nullptr), 0) << out;
}

// Shows two things together: flag lines are judged from the configuration alone, and the check
// leaves the node's folder as it found it, with no file added or removed.
TEST(CheckConfigTest, FlagLinesAreCheckedWithoutTheCallersRecord) {
  Node node(With(kClean, {"AFLAG X?", "BFLAG XN--"}));
  // Comes before the folder is listed, so the missing record is part of the starting state. If the
  // check created it again, the comparison at the end would fail.
  std::filesystem::remove("exitinfo.bbs");
  // The entries go into a set because the order in which a folder is read is not fixed, and two
  // readings could differ without any change on disk. The empty braces make the end iterator.
  const auto before = std::set(std::filesystem::directory_iterator("."), {});
  Text out;
  EXPECT_EQ(CheckConfig(node.f.bench.files, "rv.cfg", out, nullptr), 1) << out;
  EXPECT_NE(out.find("rv.cfg:14: warning: AFLAG value \"X?\" is not a flag string of X, N, -, 0 "
                     "and 1: flag set A stays unchanged\n"),
            Text::npos)
      << out;
  EXPECT_EQ(out.find("rv.cfg:15:"), Text::npos) << out;
  EXPECT_NE(out.find("BFLAG             \"XN--\"  (line 15)\n"), Text::npos) << out;
  // Nothing written, created or removed: no log, no database, no bad-number file.
  EXPECT_EQ(std::set(std::filesystem::directory_iterator("."), {}), before);
  // Comparing the names would miss a log that was only written to, so its content is compared too:
  // the x from the node's constructor must still be all of it.
  EXPECT_EQ(node.f.Read("rv.log"), "x");
  EXPECT_EQ(node.f.Local(), "");
}

// Uses the bare fixture and not Node, because Node always writes an rv.cfg and the second half
// needs there to be none.
TEST(CheckConfigTest, ConfigurationIsFoundAsTheDoorFindsItOrIsAnError) {
  DoorFixture f;
  f.Write("NODE2.CFG", "SYSOPNAME Jane\n");
  Text out;
  // The name is asked for in small letters while the file is in capitals. It must still be found,
  // and the findings must carry the name as it stands on disk.
  CheckConfig(f.bench.files, "node2.cfg", out, nullptr);
  EXPECT_NE(out.find("NODE2.CFG: error: INVALIDGOODBYE missing"), Text::npos) << out;
  out.clear();
  EXPECT_EQ(CheckConfig(f.bench.files, "", out, nullptr), 2);
  // The whole output is compared here and not a part of it, so no list of settings may come before
  // the error when there was no file to read them from.
  EXPECT_EQ(out,
            "rv.cfg: error: cannot read the configuration (No such file or directory): every run "
            "ends with errorlevel 1\n");
}

// The accepted slips are one letter missing (MODEMINT, SYSOPNAM), one too many (AREACODES) or two
// neighbours swapped (PROT, LDSTRAT). XY and COLOUR are not close enough to any keyword and must
// give an empty answer, since a far-fetched suggestion would mislead the reader of the warning.
TEST(CheckConfigTest, NearestKeywordOnlyForLikelySlips) {
  const struct {
    const char* word;
    const char* want;
  } cases[] = {
      {"MODEMINT", "MODEMINIT"},
      {"PROT", "PORT"},
      {"SYSOPNAM", "SYSOPNAME"},
      {"AREACODES", "AREACODE"},
      {"LDSTRAT", "LDSTART"},
      {"XY", ""},
      {"COLOUR", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestKeyword(c.word), c.want) << c.word;
}

// With a dial limit, the attempts file's folder must take the file: otherwise every callback
// would end before it dials.
TEST(CheckConfigTest, AnAttemptsFileThatCannotBeWrittenIsAnError) {
  Node node(With(kClean, {"DIALLIMIT 3 24"}));
  Text out;
  EXPECT_EQ(node.Check(out), 0) << out;
  // The same node has just passed with status 0, so the arranged failure is the only thing that
  // can account for the error in the second check.
  node.f.bench.files.Fail(sim::FileCall::kWriteProblem, "rvdials", "Permission denied");
  out.clear();
  EXPECT_EQ(node.Check(out), 2) << out;
  EXPECT_NE(out.find("rv.cfg:14: error: DIALLIMIT: the attempts file \"rvdials.txt\" cannot be "
                     "written (Permission denied): every callback ends with errorlevel 1 before "
                     "it dials\n"),
            Text::npos)
      << out;
}

// The texts are always counted: with VERIFYBY SMS or CHOICE the attempts file must take them,
// with no limit of the sysop's.
TEST(CheckConfigTest, AnAttemptsFileThatCannotTakeTheTextsIsAnError) {
  Node node(With(kClean, {"NUMBERREGION US", "SMSDEVICE /dev/ttyUSB2", "VERIFYBY CHOICE"}));
  node.numbers = [](Text&) -> std::unique_ptr<NumberClassifier> {
    return std::make_unique<TwoRegions>();
  };
  node.f.bench.files.Fail(sim::FileCall::kWriteProblem, "rvdials", "Permission denied");
  Text out;
  EXPECT_EQ(node.Check(out), 2) << out;
  EXPECT_NE(out.find("rv.cfg:16: error: VERIFYBY: the attempts file \"rvdials.txt\" cannot be "
                     "written (Permission denied): every text message ends with errorlevel 1 "
                     "before it is sent\n"),
            Text::npos)
      << out;
  EXPECT_EQ(out.find("DIALLIMIT:"), Text::npos) << out;
  // So must the lock file of the nodes' turns at the GSM modem, beside it.
  Node turns(With(kClean, {"NUMBERREGION US", "SMSDEVICE /dev/ttyUSB2", "VERIFYBY SMS"}));
  turns.numbers = node.numbers;
  turns.f.bench.files.Fail(sim::FileCall::kWriteProblem, "rvgsm.lck", "Permission denied");
  out.clear();
  EXPECT_EQ(turns.Check(out), 2) << out;
  EXPECT_NE(out.find("rv.cfg:16: error: VERIFYBY: the lock file of the nodes' turns at the GSM "
                     "modem \"rvgsm.lck\" cannot be written (Permission denied): every text "
                     "message ends NOT SENT (errorlevel 2)\n"),
            Text::npos)
      << out;
}

}  // namespace
}  // namespace rv
