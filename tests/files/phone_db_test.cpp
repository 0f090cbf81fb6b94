#include "files/phone_db.h"
#include "files/file_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace rv {
namespace {

namespace fs = std::filesystem;

PhoneRecord WithPhone(const Text& field) {
  PhoneRecord r{};
  for (size_t i = 0; i < kRecPhoneWidth; ++i) r[i] = i < field.size() ? field[i] : ' ';
  return r;
}

Text Bytes(const PhoneRecord& r) {
  return Text(r.begin(), r.end());
}

class PhoneDbFiles : public FileFixture {};

TEST(PhoneRecordTest, PhoneFieldIsBlankFilledOrCutToTwelve) {
  EXPECT_EQ(PhoneField("555-0147"), "555-0147    ");
  EXPECT_EQ(PhoneField("212-555-0147"), "212-555-0147");
  EXPECT_EQ(PhoneField("(212) 555-0147"), "(212) 555-01");
  EXPECT_EQ(PhoneField(""), Text(12, ' '));
}

TEST(PhoneRecordTest, RecordNamesNumberAsWrittenOrByDigits) {
  struct Case {
    const char* field;
    const char* chosen;
    bool match;
  } cases[] = {
      {"212-555-0147", "212-555-0147", true},
      {"555-0147", "555-0147", true},  // both sides compared as 12 blank-filled characters
      {"555-0147", "555-0148", false},
      // the same number written another way
      {"212-555-0147", "(212) 555-0147", true},
      {"2125550147", "212.555.0147", true},
      {"555-0147", "5550147", true},
      {"2125550147", "212555014", false},
      {"2125550147", "21255501470", false},
      // records written as typed and cut at 12 are still found as written
      {"(212) 555-01", "(212) 555-0147", true},
      {"(212) 555-01", "(212) 555-0199", true},
      {"(212) 555-01", "2125550199", false},
      // a typed 15-character number: its first 12 characters, or its first 12 digits
      {"212-555-0147", "212-555-01479", true},
      {"212555014799", "212555014799999", true},
      // nothing matches an empty side
      {"", "5550147", false},
      {"------------", "5550147", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordNamesNumber(WithPhone(c.field), c.chosen), c.match)
        << "'" << c.field << "' vs '" << c.chosen << "'";
  }
  PhoneRecord zeros{};  // a record of NULs (a hole in the file) names nothing
  EXPECT_FALSE(RecordNamesNumber(zeros, "5550147"));
}

TEST(PhoneRecordTest, CallerRecordLayout) {
  uint8_t name[36] = {10};
  const Text n = "John Smith";
  std::copy(n.begin(), n.end(), name + 1);
  name[35] = 'x';  // bytes beyond the length are copied whole
  const PhoneRecord r = MakePhoneLogRecord(name, 12, 5, 1995, 0x0102, "(212) 555-0147");
  const Text b = Bytes(r);
  EXPECT_EQ(b.substr(0, 12), "2125550147  ");  // the digits, so the number fits whole
  EXPECT_EQ(r[12], 10);
  EXPECT_EQ(b.substr(13, 35), Text(name + 1, name + 36));
  EXPECT_EQ(b.substr(48, 8), "12-05-95");
  EXPECT_EQ(r[56], 0x02);
  EXPECT_EQ(r[57], 0x01);
  EXPECT_EQ(r[58], 0);
  EXPECT_EQ(r[59], 0);
  EXPECT_EQ(RecordName(r), "John Smith");

  EXPECT_EQ(Bytes(MakePhoneLogRecord(name, 1, 1, 2000, 0, "212-555-0147-99")).substr(0, 12),
            "212555014799");
  name[0] = 200;  // a damaged length byte is held to the field
  EXPECT_EQ(MakePhoneLogRecord(name, 1, 1, 2000, 0, "5550147")[12], 35);
}

TEST_F(PhoneDbFiles, MissingFileIsCreatedEmptyAndHoldsNoDuplicate) {
  Text error;
  auto db = PhoneDatabase::Open(TestFiles(), Path("users.dat"), error);
  ASSERT_TRUE(db) << error;
  EXPECT_TRUE(fs::exists(Path("users.dat")));
  EXPECT_EQ(fs::file_size(Path("users.dat")), 0u);
  EXPECT_FALSE(db->Contains("555-0147"));

  const PhoneRecord mine = WithPhone("5550147");
  ASSERT_TRUE(db->Append(mine, error)) << error;
  db.reset();
  EXPECT_EQ(Contents(Path("users.dat")), Bytes(mine));
}

TEST_F(PhoneDbFiles, ThreeRecordsSearchedAndAppendedAtOffset180) {
  const Text before = Bytes(WithPhone("212-555-0001")) + Bytes(WithPhone("555-0147")) +
                      Bytes(WithPhone("2125550003"));
  Write(Path("users.dat"), before);
  Text error;
  auto db = PhoneDatabase::Open(TestFiles(), Path("users.dat"), error);
  ASSERT_TRUE(db) << error;
  EXPECT_TRUE(db->Contains("212-555-0001"));
  EXPECT_TRUE(db->Contains("555-0147"));
  EXPECT_TRUE(db->Contains("(212) 555-0003"));
  EXPECT_FALSE(db->Contains("212-555-0004"));

  const PhoneRecord mine = WithPhone("7185550147");
  ASSERT_TRUE(db->Append(mine, error)) << error;
  db.reset();
  EXPECT_EQ(Contents(Path("users.dat")), before + Bytes(mine));
}

TEST_F(PhoneDbFiles, RecordCountIsTheLengthRoundedToWholeRecords) {
  struct Case {
    size_t length, offset;
  } cases[] = {{29, 0}, {30, 60}, {190, 180}, {209, 180}, {210, 240}};
  for (const Case& c : cases) {
    Write(Path("users.dat"), Text(c.length, 'x'));
    Text error;
    auto db = PhoneDatabase::Open(TestFiles(), Path("users.dat"), error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->Append(WithPhone("5550147"), error)) << error;
    db.reset();
    const Text after = Contents(Path("users.dat"));
    ASSERT_EQ(after.size(), std::max(c.length, c.offset + 60)) << c.length;
    EXPECT_EQ(after.substr(c.offset, 12), "5550147     ") << c.length;
  }
}

TEST_F(PhoneDbFiles, UnopenableFileGivesTheReason) {
  Text error;
  fs::create_directories(Path("folder"));
  EXPECT_FALSE(PhoneDatabase::Open(TestFiles(), Path("folder"), error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(PhoneDatabase::Open(TestFiles(), Path("missing/users.dat"), error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST_F(PhoneDbFiles, NodesAppendingAtOnceLoseAndCorruptNothing) {
  constexpr int kNodes = 8, kRecords = 150;
  const Text path = Path("users.dat");
  const auto node = [&](int n) {
    // Each node opens the file once, as a run of the door does, and appends its records.
    Text error;
    auto db = PhoneDatabase::Open(TestFiles(), path, error);
    if (!db) return 2;
    for (int i = 0; i < kRecords; ++i) {
      PhoneRecord r;
      r.fill(static_cast<uint8_t>('a' + n));
      const Text id = std::to_string(n * 1000 + i);
      std::copy(id.begin(), id.end(), r.begin());
      if (!db->Append(r, error)) return 3;
    }
    return 0;
  };
  ASSERT_EQ(RunAsNodes(kNodes, node), std::vector<int>(kNodes, 0));

  const Text all = Contents(path);
  ASSERT_EQ(all.size(), size_t{kNodes} * kRecords * kPhoneRecordSize);
  std::set<Text> seen;
  for (size_t at = 0; at < all.size(); at += kPhoneRecordSize) {
    const Text r = all.substr(at, kPhoneRecordSize);
    const char fill = r.back();
    ASSERT_TRUE(fill >= 'a' && fill < 'a' + kNodes) << at;
    const size_t digits = r.find_first_not_of("0123456789");
    ASSERT_EQ(r.find_first_not_of(fill, digits), Text::npos) << "mixed record at " << at;
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), size_t{kNodes} * kRecords);
}

}  // namespace
}  // namespace rv
