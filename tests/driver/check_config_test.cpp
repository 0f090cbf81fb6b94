#include "driver/check_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
    "% a node of the board",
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
    "EXITINFOPATH exitinfo.bbs",
};

struct Node {
  DoorFixture f;
  explicit Node(const std::vector<Text>& lines) {
    Text cfg;
    for (const Text& line : lines) cfg += line + "\r\n";
    f.Write("rv.cfg", cfg);
    for (const char* name : {"rv.log", "phones.dat", "bad.txt", "valid.txt", "invalid.txt",
                             "ld.txt", "exitinfo.bbs"}) {
      f.Write(name, "x");
    }
  }
  NumberLoader numbers = nullptr;  // none on this system
  int Check(Text& out) { return CheckConfig(f.bench.files, "", out, numbers); }
};

// A numbering database that knows two regions.
class TwoRegions : public NumberClassifier {
 public:
  bool KnowsRegion(const Text& region) override { return region == "US" || region == "CA"; }
  NumberClass Classify(const Text&, const Text&) override { return NumberClass::kOther; }
};

std::vector<Text> With(std::vector<Text> lines, std::initializer_list<Text> more) {
  lines.insert(lines.end(), more);
  return lines;
}
std::vector<Text> Without(std::vector<Text> lines, const Text& keyword) {
  std::erase_if(lines, [&](const Text& l) { return l.rfind(keyword + " ", 0) == 0; });
  return lines;
}

TEST(CheckConfigTest, CleanNodeShowsEverySettingAndNoFinding) {
  Node node(kClean);
  Text out;
  EXPECT_EQ(node.Check(out), 0) << out;
  EXPECT_EQ(out.find(": warning: "), Text::npos) << out;
  EXPECT_EQ(out.find(": error: "), Text::npos) << out;
  // One line a keyword of the door's table: first those the file gives, in its order, then
  // the rest with the door's defaults, in the table's order.
  std::vector<Text> shown;
  for (size_t at = 0; at < out.size() && out[at] != '\n';) {
    const size_t end = out.find('\n', at);
    shown.push_back(out.substr(at, out.find(' ', at) - at));
    at = end + 1;
  }
  std::vector<Text> want = {"SYSOPNAME",    "DEVICE",         "MODEMINIT", "MAXATTEMPTS",
                            "USERTIMEOUT",  "LOGPATH",        "USERDIR",   "BADNUMBER",
                            "VALIDGOODBYE", "INVALIDGOODBYE", "LDGOODBYE", "EXITINFOPATH"};
  for (const ConfigKeyword& row : ConfigKeywords()) {
    if (std::find(want.begin(), want.end(), row.keyword) == want.end()) {
      want.emplace_back(row.keyword);
    }
  }
  EXPECT_EQ(shown, want) << out;
  EXPECT_NE(out.find("SYSOPNAME         \"Jane Sysop\"  (line 2)\n"), Text::npos) << out;
  EXPECT_NE(out.find("MODEMINIT         \"ATZ\\rAT&C1&D2\"  (line 4)\n"), Text::npos) << out;
  EXPECT_NE(out.find("USERTIMEOUT       60  (line 6)\n"), Text::npos) << out;
  EXPECT_NE(out.find("PORT              0  (default)\n"), Text::npos) << out;
  EXPECT_NE(out.find("DIALLIMIT         (none)  (default)\n"), Text::npos) << out;
}

// Each row: the configuration, one finding it must give (file, line, kind and words), and the
// exit status.
TEST(CheckConfigTest, EachKindOfFinding) {
  struct Case {
    std::vector<Text> lines;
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
       "rv.cfg:14: error: LOGPATH \"logs/rv.log\": the folder \"logs\" does not exist", 2},
      {With(kClean, {"USERDIR db/phones.dat"}),
       "rv.cfg:14: error: USERDIR \"db/phones.dat\": the folder \"db\"", 2},
      {With(kClean, {"BADNUMBER no/bad.txt"}), "rv.cfg:14: error: BADNUMBER \"no/bad.txt\"", 2},
      {With(kClean, {"DEVICE fd:x"}), "rv.cfg:14: error: DEVICE \"fd:x\" does not parse", 2},
      {With(kClean, {"MODEMINT ATZ"}),
       "rv.cfg:14: warning: unknown keyword \"MODEMINT\", ignored; did you mean MODEMINIT?", 1},
      {With(kClean, {"MAXATTEMPTS three"}),
       "rv.cfg:14: warning: MAXATTEMPTS value \"three\" holds no number: the door reads 0", 1},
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
      {With(kClean, {"QUICKPHONE a", "QUICKPHONE b", "QUICKPHONE c"}),
       "rv.cfg:16: warning: QUICKPHONE beyond two", 1},
      {With(kClean, {"QUICKPHONE a", "QUICKPHONE b", "QUICKPHONE c", "QUICKPHONE d"}),
       "rv.cfg:17: warning: QUICKPHONE beyond two", 1},
      {With(kClean, {"EDITPHONE 2", "EDITPHONE 0"}),
       "rv.cfg:15: warning: EDITPHONE given twice (first on line 14)", 1},
      {Without(kClean, "MAXATTEMPTS"),
       "rv.cfg: warning: no MAXATTEMPTS: no callback will ever be made", 1},
      {With(kClean, {"USERTIMEOUT 0"}), "rv.cfg:14: warning: USERTIMEOUT 0: every prompt", 1},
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
      {With(kClean, {"USERDIR new.dat"}),
       "rv.cfg:14: note: USERDIR \"new.dat\": the phone-number database is absent", 1},
      {With(kClean, {"EXITINFOPATH node1/EXITINFO.BBS"}),
       "rv.cfg:14: note: EXITINFOPATH \"node1/EXITINFO.BBS\" is absent now", 1},
  };
  for (const Case& c : cases) {
    Node node(c.lines);
    Text out;
    const int status = node.Check(out);
    const Text last = c.lines.back();
    if (c.finding != nullptr) {
      EXPECT_NE(out.find(c.finding), Text::npos) << last << "\n" << out;
    }
    // Notes do not count: the twice-given USERDIR / EXITINFOPATH are what those cases warn of.
    EXPECT_EQ(status, c.status) << last << "\n" << out;
  }
}

// The door's own keywords as the door reads and judges them: what it would ignore is an error on
// its line, with the door's reason, since a typing slip must not turn a protection off unseen.
TEST(CheckConfigTest, AbuseKeywordsAreJudgedAsTheDoorJudgesThem) {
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
    node.numbers = [&c](Text& error) -> std::unique_ptr<NumberClassifier> {
      if (c.library == kLoads) return std::make_unique<TwoRegions>();
      error = "no ringvett-numbers.so";
      return nullptr;
    };
    Text out;
    const int status = node.Check(out);
    const Text last = c.lines.back();
    if (c.finding.empty()) {
      EXPECT_EQ(out.find("rv.cfg:14:"), Text::npos) << last << "\n" << out;
    } else {
      EXPECT_NE(out.find(c.finding), Text::npos) << last << "\n" << out;
    }
    EXPECT_EQ(status, c.status) << last << "\n" << out;
  }
}

// VERIFYBY and its keywords, read strictly and judged as the door judges them at start-up: SMS
// and CHOICE without what they need go back to the callback, and say so as an error.
TEST(CheckConfigTest, TextMessageKeywordsAreJudgedAsTheDoorJudgesThem) {
  const std::vector<Text> texting =
      With(kClean, {"NUMBERREGION US", "SMSDEVICE rfc2217://127.0.0.1:7001", "SYSNAME1 The Board"});
  const Text calls_back = ": the door calls back instead; the keyword is ignored";
  struct Case {
    std::vector<Text> lines;
    Text finding;  // empty: no finding at all
    int status;
  };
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
       "\"`\" (60h), which is not in the GSM 7-bit default alphabet; the default text is sent "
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
       "filled in with SYSNAME1, it holds \"{\" (7Bh)",
       2},
      {With(texting, {"SMSCODETIME 0"}),
       "rv.cfg:17: error: SMSCODETIME \"0\": it takes one whole number of minutes from 1 to 1440",
       2},
  };
  for (const Case& c : cases) {
    Node node(c.lines);
    node.numbers = [](Text&) -> std::unique_ptr<NumberClassifier> {
      return std::make_unique<TwoRegions>();
    };
    Text out;
    const int status = node.Check(out);
    const Text last = c.lines.back();
    if (c.finding.empty()) {
      EXPECT_EQ(out.find(": error: "), Text::npos) << last << "\n" << out;
    } else {
      EXPECT_NE(out.find(c.finding), Text::npos) << last << "\n" << out;
    }
    EXPECT_EQ(status, c.status) << last << "\n" << out;
  }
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
          f.kind = a.path == "/dev/ttyUSB2" ? c.kind : K::kUnknown;
          return f;
        });
    if (c.finding.empty()) {
      EXPECT_EQ(out.find("rv.cfg:14:"), Text::npos) << out;
    } else {
      EXPECT_NE(out.find(c.finding), Text::npos) << out;
    }
    EXPECT_EQ(status, c.status) << out;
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
  DeviceFacts denied = facts(K::kTerminal);
  denied.read_write = false;
  denied.access_problem = "Permission denied";
  denied.user = "nobody";
  denied.group = "dialout";
  denied.in_group = false;
  DeviceFacts denied_in_group = denied;
  denied_in_group.in_group = true;
  DeviceFacts unresolved;
  unresolved.resolves = false;
  unresolved.resolve_problem = "Name or service not known";
  DeviceFacts resolver_down = unresolved;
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
      {"DEVICE fd:0", facts(K::kTerminal), "", 0},
      {"DEVICE fd:0", facts(K::kSocket), "", 0},
      {"DEVICE fd:3", facts(K::kNotOpen),
       "rv.cfg:13: warning: DEVICE \"fd:3\": descriptor 3 of this check is not open; the board "
       "must hand the door its line as descriptor 3",
       1},
      {"DEVICE fd:0", facts(K::kOther, "a pipe"),
       "rv.cfg:13: error: DEVICE \"fd:0\": descriptor 0 of this check is open on a pipe, neither "
       "a terminal nor a socket",
       2},
      {"DEVICE fd:0", facts(K::kOtherCharDevice), "is open on a character device that is no", 2},
      {"DEVICE fd:0", facts(K::kRegularFile), "is open on a regular file, neither", 2},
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
    std::vector<DeviceAddress> asked;
    Text out;
    const int status =
        CheckConfig(node.f.bench.files, "", out, node.numbers, [&](const DeviceAddress& a) {
          asked.push_back(a);
          return c.found;
        });
    if (c.finding.empty()) {
      EXPECT_EQ(out.find("rv.cfg:13:"), Text::npos) << c.device << "\n" << out;
    } else {
      EXPECT_NE(out.find(c.finding), Text::npos) << c.device << "\n" << out;
    }
    EXPECT_EQ(status, c.status) << c.device << "\n" << out;
    // Asked once, for the port as the door parses it; never for NONE.
    if (c.device == "DEVICE NONE") {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u) << c.device;
      const Text value = c.device.substr(c.device.find(' ') + 1);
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
  for (const char* port : {"0", "99999", "65536", "000", "1234567"}) {
    Node node(With(Without(kClean, "DEVICE"), {Text("DEVICE rfc2217://127.0.0.1:") + port}));
    Text out;
    bool asked = false;
    const DeviceProbe probe = [&](const DeviceAddress&) {
      asked = true;
      return DeviceFacts{};
    };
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
  Node node(With(Without(kClean, "DEVICE"), {"DEVICE rfc2217://127.0.0.1:65535"}));
  Text out;
  EXPECT_EQ(CheckConfig(node.f.bench.files, "", out, nullptr), 0) << out;
}

TEST(CheckConfigTest, FlagLinesAreCheckedWithoutTheCallersRecord) {
  Node node(With(kClean, {"AFLAG X?", "BFLAG XN--"}));
  std::filesystem::remove("exitinfo.bbs");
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
  EXPECT_EQ(node.f.Read("rv.log"), "x");
  EXPECT_EQ(node.f.Local(), "");
}

TEST(CheckConfigTest, ConfigurationIsFoundAsTheDoorFindsItOrIsAnError) {
  DoorFixture f;
  f.Write("NODE2.CFG", "SYSOPNAME Jane\n");
  Text out;
  CheckConfig(f.bench.files, "node2.cfg", out, nullptr);
  EXPECT_NE(out.find("NODE2.CFG: error: INVALIDGOODBYE missing"), Text::npos) << out;
  out.clear();
  EXPECT_EQ(CheckConfig(f.bench.files, "", out, nullptr), 2);
  EXPECT_EQ(out,
            "rv.cfg: error: cannot read the configuration (No such file or directory): every run "
            "ends with errorlevel 1\n");
}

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
  node.f.bench.files.Fail(sim::FileCall::kWriteProblem, "rvdials", "Permission denied");
  out.clear();
  EXPECT_EQ(node.Check(out), 2) << out;
  EXPECT_NE(out.find("rv.cfg:14: error: DIALLIMIT: the attempts file \"rvdials.txt\" cannot be "
                     "written (Permission denied): every callback ends with errorlevel 1 before "
                     "it dials\n"),
            Text::npos)
      << out;
}

}  // namespace
}  // namespace rv
