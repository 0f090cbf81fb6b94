/*
 * Checks how configuration text becomes the door's settings, from the number parsers up through
 * single keywords to whole files. ApplySetting is called on a fixture's door and changes its
 * settings in place, so within a test later lines see what earlier ones left, and several checks
 * depend on that order. LoadConfiguration is driven through real files and adds line splitting,
 * the search for the file and the flag keywords that read an exit record. Two kinds of keyword
 * differ: some convert any value, if need be to 0, while the strict ones keep the old setting and
 * leave a notice.
 */
#include "driver/config.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "door/door.h"
#include "driver/door_fixture.h"

namespace rv {
namespace {

using testing::DoorFixture;

// Only an exact half goes to the even neighbour: "2.5" gives 2 but "2.51" gives 3. Reading stops
// at the first character that does not fit, so "3.7.2" is read as 3.7 and gives 4, and text with
// no number gives 0. Leading blanks are skipped, but a tab is not. Results outside the 16-bit
// range stop at its ends.
TEST(ParseIntegerTest, DecimalsRoundHalfToEvenAndSaturate) {
  struct Case {
    const char* value;
    int16_t want;
  } cases[] = {
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"-3.5", -4},
      {"2.51", 3},
      {"2.4999", 2},
      {"2.500", 2},
      {"0.5", 0},
      {"1.5", 2},
      {"  42", 42},
      {"+7", 7},
      {"12abc", 12},
      {"3.7.2", 4},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {".5", 0},
      {".51", 1},
      {"1.", 1},
      {"\t5", 0},
      {"32767", 32767},
      {"32768", 32767},
      {"32767.5", 32767},
      {"-32768", -32768},
      {"-40000", -32768},
      {"99999999999999999999999", 32767},
      {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.value), c.want) << c.value;
}

// As with integers, leading blanks and trailing words are tolerated and text without a number
// gives 0. Four hundred nines exceed what a float can hold and must give the largest finite value,
// not infinity.
TEST(ParseRealTest, DecimalFractionsAndNoNumber) {
  EXPECT_FLOAT_EQ(ParseReal("30"), 30.0f);
  EXPECT_FLOAT_EQ(ParseReal(" 2.75 seconds"), 2.75f);
  EXPECT_FLOAT_EQ(ParseReal("-1.5"), -1.5f);
  EXPECT_FLOAT_EQ(ParseReal(".5"), 0.5f);
  EXPECT_FLOAT_EQ(ParseReal("x30"), 0.0f);
  EXPECT_FLOAT_EQ(ParseReal(""), 0.0f);
  EXPECT_FLOAT_EQ(ParseReal(Text(400, '9')), std::numeric_limits<float>::max());
}

TEST(ExpandModemStringTest, BarsBecomeCarriageReturns) {
  EXPECT_EQ(ExpandModemString("ATZ|ATS0=0|"), "ATZ\rATS0=0\r");
  EXPECT_EQ(ExpandModemString(""), "");
}

// Each row: configuration lines applied in order, and a check of the settings afterwards.
TEST(ApplySettingTest, KeywordsConvertAsTheTableSays) {
  // One door serves the whole test, so the checks that a Given mark is still false must stand
  // before the line that sets it.
  DoorFixture f;
  Settings& s = f.door.settings;
  auto apply = [&](const Text& keyword, const Text& value) {
    ApplySetting(f.door, keyword, value);
  };

  apply("SYSOPNAME", " John  Smith ");
  EXPECT_EQ(s.SysopName, " John  Smith ");  // text keeps blanks and case
  apply("SYSNAME1", "The Board");
  apply("SYSNAME2", "line two");
  EXPECT_EQ(s.SystemName1, "The Board");
  EXPECT_EQ(s.SystemName2, "line two");
  apply("PORT", "1");
  EXPECT_EQ(s.PortNumber, 1);
  apply("DIALPREFIX", "atdt");
  EXPECT_EQ(s.DialPrefix, "ATDT");
  apply("LONGDISTANCE", "noldcall");
  EXPECT_EQ(s.LongDistance, "NOLDCALL");
  apply("MAXATTEMPTS", "2.5");
  EXPECT_EQ(s.MaxAttempts, 2);
  apply("MODEMTIMEOUT", "45.5");
  EXPECT_FLOAT_EQ(s.ModemTimeout, 45.5f);
  apply("USERTIMEOUT", "120");
  EXPECT_FLOAT_EQ(s.UserTimeout, 120.0f);
  apply("MODEMINIT", "atz|ats0=0|");
  EXPECT_EQ(s.ModemInit, "ATZ\rATS0=0\r");
  // Each bar becomes one character, so the length stays that of the value: 3 + 1 + 6 + 1 = 11.
  EXPECT_EQ(s.ModemInit.size(), 11u);
  apply("MODEMRESET", "noatz");
  EXPECT_EQ(s.ModemReset, "NOATZ");
  apply("LOGPATH", "/var/log/Rv.Log");
  EXPECT_EQ(s.LogPath, "/var/log/Rv.Log");
  EXPECT_FALSE(s.UserDirGiven);
  apply("USERDIR", "phones.dat");
  EXPECT_EQ(s.UserDir, "phones.dat");
  EXPECT_TRUE(s.UserDirGiven);
  EXPECT_FALSE(s.BadNumberGiven);
  apply("BADNUMBER", "bad.txt");
  EXPECT_EQ(s.BadNumberPath, "bad.txt");
  EXPECT_TRUE(s.BadNumberGiven);
  apply("MODEMSUFFIX", ";h");
  EXPECT_EQ(s.ModemSuffix, ";H");
  apply("WAITTIME", "5");
  EXPECT_EQ(s.WaitTime, 5);
  apply("OFFHOOK", "ath1");
  apply("ONHOOK", "ath0");
  EXPECT_EQ(s.OffHook, "ATH1");
  EXPECT_EQ(s.OnHook, "ATH0");
  apply("VALIDGOODBYE", "Valid.Txt");
  apply("INVALIDGOODBYE", "Invalid.Txt");
  apply("LDGOODBYE", "Ld.Txt");
  EXPECT_EQ(s.ValidGoodbye, "Valid.Txt");
  EXPECT_EQ(s.InvalidGoodbye, "Invalid.Txt");
  EXPECT_EQ(s.LdGoodbye, "Ld.Txt");
  // The default path is checked before the keyword replaces it.
  EXPECT_EQ(s.ExitInfoPath, "exitinfo.bbs");
  apply("EXITINFOPATH", "/bbs/node1/EXITINFO.BBS");
  EXPECT_EQ(s.ExitInfoPath, "/bbs/node1/EXITINFO.BBS");
  apply("YOURCITYST", "Oslo, NO");
  EXPECT_EQ(s.YourCitySt, "Oslo, NO");
  apply("HITANYKEY", "yes");
  apply("SLOWMODEM", "off");
  apply("DISPLAY", "direct");
  EXPECT_EQ(s.HitAnyKey, "YES");
  EXPECT_EQ(s.SlowModem, "OFF");
  EXPECT_TRUE(s.Direct());
  apply("FOREGROUND", "14");
  apply("BACKGROUND", "1");
  apply("WINDOWFOREGROUND", "15");
  apply("WINDOWBACKGROUND", "4");
  apply("WINDOWFRAME", "3");
  EXPECT_EQ(s.Foreground, 14);
  EXPECT_EQ(s.Background, 1);
  EXPECT_EQ(s.WindowForeground, 15);
  EXPECT_EQ(s.WindowBackground, 4);
  EXPECT_EQ(s.WindowFrame, 3);
  // A value that is no number still counts as given: the level becomes 0 and the mark is set, so a
  // line with a slip differs from no line at all.
  apply("SECLEVEL", "abc");
  EXPECT_EQ(s.SecLevel, 0);
  EXPECT_TRUE(s.SecLevelGiven);
  apply("TIMELIMIT", "90");
  EXPECT_EQ(s.TimeLimit, 90);
  EXPECT_TRUE(s.TimeLimitGiven);
  apply("LDSTOP", "600");
  EXPECT_EQ(s.LdStop, 600);
  EXPECT_FALSE(s.LdWindowGiven);  // LDSTOP alone opens no window
  apply("LDSTART", "2300");
  EXPECT_EQ(s.LdStart, 2300);
  EXPECT_TRUE(s.LdWindowGiven);
  apply("DEVICE", "rfc2217://127.0.0.1:7000");
  EXPECT_EQ(s.Device, "rfc2217://127.0.0.1:7000");
  apply("NOSUCHKEY", "1");  // ignored without a message
  // Nothing in this whole run of keywords, the unknown one included, may have written to the local
  // screen.
  EXPECT_EQ(f.Local(), "");
}

TEST(ApplySettingTest, CollectingAndOneWayKeywords) {
  DoorFixture f;
  Settings& s = f.door.settings;
  for (const char* code : {"212", "718", "516", "914", "201", "203"}) {
    ApplySetting(f.door, "AREACODE", code);
  }
  EXPECT_EQ(s.AreaCodeCount, 5);  // the sixth is ignored
  EXPECT_EQ(s.AreaCodes[0], "212");
  EXPECT_EQ(s.AreaCodes[4], "201");

  // The values are put in capitals before they are stored, and the third, then equal to the first,
  // adds no entry.
  for (const char* q : {"homephone", "DataPhone", "HOMEPHONE"})
    ApplySetting(f.door, "QUICKPHONE", q);
  EXPECT_EQ(s.QuickPhoneCount, 2);
  EXPECT_EQ(s.QuickPhones[0], "HOMEPHONE");
  EXPECT_EQ(s.QuickPhones[1], "DATAPHONE");

  // The "2" grants both rights; the "0" after it replaces only the stored text, so EditPhone and
  // the two marks may disagree.
  ApplySetting(f.door, "EDITPHONE", "2");
  ApplySetting(f.door, "EDITPHONE", "0");
  EXPECT_TRUE(s.EditAllowed);  // nothing clears them again
  EXPECT_TRUE(s.PermanentEdit);
  EXPECT_EQ(s.EditPhone, "0");

  // Stripping is on by default and "nostrip" turns it off for good: the "strip" that follows has
  // no effect.
  EXPECT_TRUE(s.StripAreaCode);
  ApplySetting(f.door, "YOURCODELD", "strip");
  EXPECT_TRUE(s.StripAreaCode);
  ApplySetting(f.door, "YOURCODELD", "nostrip");
  EXPECT_FALSE(s.StripAreaCode);
  ApplySetting(f.door, "YOURCODELD", "strip");
  EXPECT_FALSE(s.StripAreaCode);
}

// The door's own keywords take exactly their values: anything else leaves the setting as it was,
// and the local screen is told (the pending notices) so that no typing slip passes unseen.
TEST(ApplySettingTest, TheDoorsOwnKeywordsAreReadStrictly) {
  struct Case {
    const char* keyword;
    const char* value;
    std::optional<std::pair<int, int>> read;  // nullopt: ignored
  } cases[] = {
      {"DIALLIMIT", "3 24", std::pair{3, 24}},
      {"DIALLIMIT", "  3   24 ", std::pair{3, 24}},
      {"DIALLIMIT", "32767 1", std::pair{32767, 1}},
      {"DIALLIMIT", "3", std::nullopt},
      {"DIALLIMIT", "", std::nullopt},
      {"DIALLIMIT", "0 24", std::nullopt},
      {"DIALLIMIT", "3 0", std::nullopt},
      {"DIALLIMIT", "3 24h", std::nullopt},
      {"DIALLIMIT", "3 24 1", std::nullopt},
      {"DIALLIMIT", "-3 24", std::nullopt},
      {"DIALLIMIT", "3.5 24", std::nullopt},
      {"DIALLIMIT", "99999 1", std::nullopt},
      {"CALLWINDOW", "800 2100", std::pair{800, 2100}},
      {"CALLWINDOW", "8:00 21:00", std::pair{800, 2100}},
      {"CALLWINDOW", "08:05 0:30", std::pair{805, 30}},
      {"CALLWINDOW", "2200 600", std::pair{2200, 600}},
      {"CALLWINDOW", "0 0", std::pair{0, 0}},
      {"CALLWINDOW", "800", std::nullopt},
      {"CALLWINDOW", "800 2400", std::nullopt},
      {"CALLWINDOW", "760 2100", std::nullopt},
      {"CALLWINDOW", "24:00 1:00", std::nullopt},
      {"CALLWINDOW", "8:60 9:00", std::nullopt},
      {"CALLWINDOW", "8:0 9:00", std::nullopt},
      {"CALLWINDOW", "8h 21h", std::nullopt},
  };
  // Each row gets its own door, so a value accepted in one row cannot pass for the result of the
  // next.
  for (const Case& c : cases) {
    DoorFixture f;
    ApplySetting(f.door, c.keyword, c.value);
    const Settings& s = f.door.settings;
    std::optional<std::pair<int, int>> read;
    // A row applies one keyword, so at most one of the two settings is present and both can share
    // this pair. Times are held as hours times 100 plus minutes: "08:05" is 805 and "0:30" is 30.
    if (s.DialLimit) read = std::pair<int, int>{s.DialLimit->Count, s.DialLimit->Hours};
    if (s.CallWindow) read = std::pair<int, int>{s.CallWindow->Start, s.CallWindow->Stop};
    EXPECT_EQ(read, c.read) << c.keyword << " " << c.value;
    // A refused row must have its notice starting at offset 2 of the pending text, quoting the
    // value as written; an accepted row must have none.
    EXPECT_EQ(f.door.driver.PendingNotices.find(Text(c.keyword) + " ignored: \"" + c.value),
              c.read ? Text::npos : 2)
        << c.keyword << " " << c.value << ": " << f.door.driver.PendingNotices;
  }
  // A line that cannot be read takes back nothing of an earlier one.
  DoorFixture f;
  Settings& s = f.door.settings;
  ApplySetting(f.door, "DIALLIMIT", "3 24");
  ApplySetting(f.door, "DIALLIMIT", "3 24h");
  ASSERT_TRUE(s.DialLimit);
  EXPECT_EQ(s.DialLimit->Hours, 24);
  ApplySetting(f.door, "NUMBERREGION", "gb");
  EXPECT_EQ(s.NumberRegion, "GB");
  // A region is exactly two letters; a longer word, a single letter, a digit or a second word
  // leaves GB in place.
  for (const char* region : {"usa", "u", "u1", "us ca"}) {
    ApplySetting(f.door, "NUMBERREGION", region);
    EXPECT_EQ(s.NumberRegion, "GB") << region;
  }
  ApplySetting(f.door, "LDBYAREACODE", "yes");
  EXPECT_TRUE(s.LdByAreaCode);
  ApplySetting(f.door, "LDBYAREACODE", "maybe");
  EXPECT_TRUE(s.LdByAreaCode);
  ApplySetting(f.door, "LDBYAREACODE", "NO");
  EXPECT_FALSE(s.LdByAreaCode);
}

// The text message's keywords: their defaults, what each takes, and a line that cannot be read
// keeping the earlier value.
TEST(ApplySettingTest, TheTextMessageKeywordsAreReadStrictly) {
  DoorFixture f;
  Settings& s = f.door.settings;
  // The defaults have to be read before any line is applied to this door.
  EXPECT_EQ(s.VerifyBy, "CALLBACK");
  EXPECT_FALSE(s.SmsDevice);
  EXPECT_EQ(s.SmsText, "%s: your code is %c");
  EXPECT_EQ(s.SmsCodeMinutes, 10);
  const struct {
    const char* value;
    const char* read;
  } verify[] = {{"sms", "SMS"},           {"TEXT", "SMS"},          {" Choice ", "CHOICE"},
                {"SMS CHOICE", "CHOICE"}, {"callback", "CALLBACK"}, {"", "CALLBACK"}};
  // The rows share one door. Case and outer blanks do not matter, "TEXT" means the same as "SMS",
  // and both words together mean the choice. The empty value comes after "callback", so CALLBACK
  // stands there either way.
  for (const auto& c : verify) {
    ApplySetting(f.door, "VERIFYBY", c.value);
    EXPECT_EQ(s.VerifyBy, c.read) << c.value;
  }
  for (const char* device : {"/dev/ttyUSB2", "rfc2217://gsm.lan:4001"}) {
    ApplySetting(f.door, "SMSDEVICE", device);
    EXPECT_EQ(s.SmsDevice, device);
  }
  // Each of these is refused, so the last good device stays through the whole loop.
  for (const char* device : {"fd:0", "NONE", "fd:x", "rfc2217://nohost"}) {
    ApplySetting(f.door, "SMSDEVICE", device);
    EXPECT_EQ(s.SmsDevice, "rfc2217://gsm.lan:4001") << device;
  }
  ApplySetting(f.door, "SMSTEXT", "%% %s %c");
  EXPECT_EQ(s.SmsText, "%% %s %c");
  // The text must contain %c, and besides it only %s and %% may follow a percent sign. "%s" alone
  // lacks the code, "%c %" ends in a bare percent sign, and "%C" fails because case counts.
  for (const char* text : {"code", "%s", "%c %", "%c %x", "%C"}) {
    ApplySetting(f.door, "SMSTEXT", text);
    EXPECT_EQ(s.SmsText, "%% %s %c") << text;
  }
  // The order matters: both ends of the range are accepted first, then " 30 " sets the value that
  // the four refused rows must leave untouched.
  for (const auto& [value, minutes] : {std::pair{"1", 1},
                                       {"1440", 1440},
                                       {" 30 ", 30},
                                       {"0", 30},
                                       {"1441", 30},
                                       {"5m", 30},
                                       {"2 3", 30}}) {
    ApplySetting(f.door, "SMSCODETIME", value);
    EXPECT_EQ(s.SmsCodeMinutes, minutes) << value;
  }
  EXPECT_NE(
      f.door.driver.PendingNotices.find(
          "SMSCODETIME ignored: \"5m\": it takes one whole number of minutes from 1 to 1440."),
      Text::npos)
      << f.door.driver.PendingNotices;
}

TEST(ApplySettingTest, EditPhoneOneAllowsTemporaryEditsOnly) {
  DoorFixture f;
  ApplySetting(f.door, "EDITPHONE", "1");
  EXPECT_TRUE(f.door.settings.EditAllowed);
  EXPECT_FALSE(f.door.settings.PermanentEdit);
  // A second door is needed, since the right granted on the first is never taken back and would
  // hide the result.
  DoorFixture g;
  ApplySetting(g.door, "EDITPHONE", "1 ");  // the value exactly as written: not "1"
  EXPECT_FALSE(g.door.settings.EditAllowed);
}

// Builds an exit record of full size, all zero but for the first two sets of user flags, so the
// sets after them read as clear.
Text ExitInfoWithFlags(uint8_t a, uint8_t b) {
  Text bytes(ExitInfo::kSize, '\0');
  bytes[ExitInfo::kUserFlags] = static_cast<char>(a);
  bytes[ExitInfo::kUserFlags + 1] = static_cast<char>(b);
  return bytes;
}

// The keyword runs from the first column to the first blank, in any case, and the rest of the line
// is the value. Only that one blank is removed, so the second of two stays in the value. A tab
// does not end a keyword, which is why SYSNAME1 stays empty. Lines may end in either style, and
// the last needs no end.
TEST(LoadConfigurationTest, LineFormatCommentsCaseAndLineEnds) {
  DoorFixture f;
  f.Write("rv.cfg",
          "% SYSOPNAME Commented Out\r\n"
          "port 1\r\n"
          " SYSOPNAME Leading Blank\n"
          "SYSNAME1\tTabbed\n"
          "\n"
          "NOBLANK\r\n"
          "SysopName  Two Blanks\n"
          "SYSNAME2 last line without end");
  LoadConfiguration(f.door);
  const Settings& s = f.door.settings;
  EXPECT_EQ(s.PortNumber, 1);
  EXPECT_EQ(s.SysopName, " Two Blanks");
  EXPECT_EQ(s.SystemName1, "");
  EXPECT_EQ(s.SystemName2, "last line without end");
}

TEST(LoadConfigurationTest, OddBytesAndLongLinesDoNotDisturbTheReader) {
  DoorFixture f;
  // The length is given because the text holds a zero byte: 10 for the keyword and its blank, 4
  // for the value and 2 for the line end make 16.
  f.Write("rv.cfg", Text("SYSOPNAME a\0b\xff\r\n", 16) + "SYSNAME1 " + Text(100000, 'x') +
                        "\nSYSNAME2 after\n");
  LoadConfiguration(f.door);
  EXPECT_EQ(f.door.settings.SysopName, Text("a\0b\xff", 4));
  // The limit applies to the line, and "SYSNAME1 " takes 9 bytes of it. The excess is dropped up
  // to the line's end, so the next line is still read as a line of its own.
  EXPECT_EQ(f.door.settings.SystemName1.size(), 65535u - 9u);  // a text holds 65535 bytes
  EXPECT_EQ(f.door.settings.SystemName2, "after");
}

TEST(LoadConfigurationTest, CommandLineWordFindsTheFileInAnyCase) {
  DoorFixture f;
  f.Write("my.cfg", "SYSOPNAME Lower\n");
  // The name is in capitals while the file on disk is not, so on a system that tells case apart
  // only a search that ignores case finds it.
  f.door.driver.ConfigFileName = "MY.CFG";
  LoadConfiguration(f.door);
  EXPECT_EQ(f.door.settings.SysopName, "Lower");

  // A path's folders keep the case they were typed in.
  DoorFixture g;
  std::filesystem::create_directory(g.Path("Conf"));
  g.Write("Conf/Node.cfg", "SYSOPNAME Typed\n");
  // The capitals alone would point to a folder CONF that does not exist where case counts; the
  // typed form supplies the real one.
  g.door.driver.ConfigFileName = "CONF/NODE.CFG";
  g.door.driver.ConfigFileTyped = "Conf/Node.cfg";
  LoadConfiguration(g.door);
  EXPECT_EQ(g.door.settings.SysopName, "Typed");
}

TEST(LoadConfigurationTest, FlagKeywordsReadTheRecordAtTheirLine) {
  DoorFixture f;
  // The default name finds a record written in capitals by a DOS-era board.
  f.Write("EXITINFO.BBS", ExitInfoWithFlags(0x82, 0x01));
  std::filesystem::create_directory(f.Path("node"));
  f.Write("node/exit.bbs", ExitInfoWithFlags(0x00, 0xFF));
  f.Write("rv.cfg",
          "aflag XN------\n"  // before EXITINFOPATH: the default file, flags 2 and 8
          "EXITINFOPATH node/exit.bbs\n"
          "BFLAG nnnnnnnx\n"  // the other file's set B: all set
          "CFLAG X\n");
  // Lines take effect in order, so EXITINFOPATH changes the record only for the flag lines below
  // it.
  LoadConfiguration(f.door);
  const Settings& s = f.door.settings;
  EXPECT_TRUE(s.FlagsGiven);
  EXPECT_TRUE(s.Flags[0].Given);
  // The first character stands for the lowest bit: X sets it (01 hex), N keeps the record's second
  // flag (02), and the dash in the eighth place drops the record's 80, which leaves 03.
  EXPECT_EQ(s.Flags[0].Byte, 0x03);
  EXPECT_TRUE(s.Flags[1].Given);
  EXPECT_EQ(s.Flags[1].Byte, 0xFF);
  EXPECT_TRUE(s.Flags[2].Given);
  // The value has one character only; the places it leaves out come out clear, as this set is in
  // the record.
  EXPECT_EQ(s.Flags[2].Byte, 0x01);
  EXPECT_FALSE(s.Flags[3].Given);
  EXPECT_EQ(f.door.exit_info.UserFlags(1), 0xFF);  // ExitInfo now holds the last file read
}

}  // namespace
}  // namespace rv
