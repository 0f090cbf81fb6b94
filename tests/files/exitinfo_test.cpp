/*
 * Checks that the door's user record is read from fixed byte offsets and written back without
 * disturbing anything else. Each test puts a patterned record on disk through DoorFixture, calls
 * ReadExitInfo to fill door.exit_info, and then checks the accessors or calls WriteExitInfo and
 * compares the file. The read has to come first, since the write is expected to return bytes that
 * no accessor covers.
 */
#include "files/exitinfo.h"

#include <gtest/gtest.h>

#include "door/door.h"
#include "driver/door_fixture.h"

namespace rv {
namespace {

using testing::DoorFixture;

// A record with every byte distinct from its neighbours, so that a byte moved, lost or changed
// anywhere shows, and the door's fields set at their offsets.
Text Fixture() {
  Text b(ExitInfo::kSize, '\0');
  // Stepping by 7 modulo 256 gives 3, 10, 17 and so on, repeating only after 256 bytes, so any
  // shorter shift shows.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  auto word = [&](size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  // A length byte precedes the text; the rest of the field keeps the pattern, so reading past the
  // length shows.
  auto string = [&](size_t at, const Text& s) {
    b[at] = static_cast<char>(s.size());
    b.replace(at + 1, s.size(), s);
  };
  word(ExitInfo::kBaudRate, 2400);
  string(ExitInfo::kUserName, "John Smith");
  string(ExitInfo::kUserCity, "Bergen");
  string(ExitInfo::kUserPassword, "secret");
  string(ExitInfo::kDataPhone, "555-1234");
  string(ExitInfo::kHomePhone, "555-9876");
  // The high bit is set so that a flag byte read as a signed char would not equal 0x81.
  b[ExitInfo::kUserFlags] = '\x81';
  b[ExitInfo::kUserFlags + 3] = '\x10';
  word(ExitInfo::kSecurityLevel, 10);
  word(ExitInfo::kUserTimeLimit, 60);
  word(ExitInfo::kUserRecordNumber, 0x1234);
  return b;
}

TEST(ExitInfoTest, FieldsAtTheirOffsets) {
  DoorFixture f;
  f.Write("exitinfo.bbs", Fixture());
  ReadExitInfo(f.door);
  const ExitInfo& e = f.door.exit_info;
  EXPECT_EQ(e.BaudRate(), 2400);
  EXPECT_EQ(e.UserName(), "John Smith");
  EXPECT_EQ(e.UserCity(), "Bergen");
  EXPECT_EQ(e.UserPassword(), "secret");
  EXPECT_EQ(e.DataPhone(), "555-1234");
  EXPECT_EQ(e.HomePhone(), "555-9876");
  EXPECT_EQ(e.UserFlags(0), 0x81);
  EXPECT_EQ(e.UserFlags(3), 0x10);
  EXPECT_EQ(e.Word(ExitInfo::kSecurityLevel), 10);
  EXPECT_EQ(e.Word(ExitInfo::kUserTimeLimit), 60);
  EXPECT_EQ(e.UserRecordNumber(), 0x1234);
}

TEST(ExitInfoTest, LengthBytesBeyondTheWidthGiveTheWholeArea) {
  DoorFixture f;
  Text b = Fixture();
  b[ExitInfo::kUserName] = 5;
  f.Write("exitinfo.bbs", b);
  ReadExitInfo(f.door);
  EXPECT_EQ(f.door.exit_info.UserName(), "John ");
  // 40 exceeds the 35 bytes of the name area, so the result is "John Smith" followed by 25 pattern
  // bytes, not bytes of the next field.
  b[ExitInfo::kUserName] = 40;
  f.Write("exitinfo.bbs", b);
  ReadExitInfo(f.door);
  EXPECT_EQ(f.door.exit_info.UserName(), b.substr(ExitInfo::kUserName + 1, 35));
}

TEST(ExitInfoTest, WriteBackLeavesTheRecordAndWhatFollowsIdentical) {
  DoorFixture f;
  const Text tail = "bytes behind the record";
  f.Write("exitinfo.bbs", Fixture() + tail);
  ReadExitInfo(f.door);
  WriteExitInfo(f.door);
  EXPECT_EQ(f.Read("exitinfo.bbs"), Fixture() + tail);
}

TEST(ExitInfoTest, WriteChangesOnlyTheFieldsSet) {
  DoorFixture f;
  f.Write("exitinfo.bbs", Fixture());
  ReadExitInfo(f.door);
  ExitInfo& e = f.door.exit_info;
  e.SetString(ExitInfo::kDataPhone, 12, "5551234567");
  e.Bytes[ExitInfo::kUserFlags + 2] = 0xFF;
  e.SetWord(ExitInfo::kSecurityLevel, 0x0164);
  WriteExitInfo(f.door);
  const Text after = f.Read("exitinfo.bbs");
  Text want = Fixture();
  // Literal offsets check the constants too. The length is 10, and two blanks fill the 12-byte
  // area. The literal is split because \x would otherwise take the digits after 0a as well.
  want.replace(319, 13,
               Text("\x0a"
                    "5551234567  "));
  want[363] = '\xff';
  // 0x0164 is stored low byte first.
  want[373] = '\x64';
  want[374] = '\x01';
  EXPECT_EQ(after, want);
}

TEST(ExitInfoTest, NameInCapitalsIsFoundAndWrittenInPlace) {
  DoorFixture f;
  f.Write("EXITINFO.BBS", Fixture());
  ReadExitInfo(f.door);  // the default name is "exitinfo.bbs"
  EXPECT_EQ(f.door.exit_info.UserName(), "John Smith");
  f.door.exit_info.SetWord(ExitInfo::kUserTimeLimit, 99);
  WriteExitInfo(f.door);
  EXPECT_FALSE(std::filesystem::exists(f.Path("exitinfo.bbs")));
  // 99 fits in the low byte, which is the one at the field's offset.
  EXPECT_EQ(f.Read("EXITINFO.BBS")[ExitInfo::kUserTimeLimit], 99);
}

}  // namespace
}  // namespace rv
