#include "files/phone_db.h"
#include "files/file_fixture.h"
#include "sim/faulty_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace rv {
namespace {

namespace fs = std::filesystem;

// The field is stored as typed, punctuation included, and blank-filled or cut to its width. The
// bytes after it stay zero from the initialiser, so whole records can be compared.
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
      // a digit past a whole North American number reaches no one else
      {"2125550147", "21255501470", true},
      {"2125550147", "2125550148", false},
      // the board's own area code, and a leading 1, make no new number
      {"555-0101", "217-555-0101", true},
      {"2175550101", "1 (217) 555-0101", true},
      {"5550101", "3125550101", false},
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
  // The plan supplies the area code 217: the record 555-0101 then equals 217-555-0101, while
  // 5550101 differs from 3125550101 although the last seven digits agree.
  const NumberPlan plan("217");
  for (const Case& c : cases) {
    EXPECT_EQ(RecordNamesNumber(WithPhone(c.field), c.chosen, plan), c.match)
        << "'" << c.field << "' vs '" << c.chosen << "'";
  }
  PhoneRecord zeros{};  // a record of NULs (a hole in the file) names nothing
  EXPECT_FALSE(RecordNamesNumber(zeros, "5550147", plan));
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
  // The kept form of a number of another country, its E.164 form, whole; a "+" before anything
  // else is no such form, and the digits are kept as ever.
  EXPECT_EQ(Bytes(MakePhoneLogRecord(name, 1, 1, 2000, 0, "+12125550147")).substr(0, 12),
            "+12125550147");
  EXPECT_EQ(Bytes(MakePhoneLogRecord(name, 1, 1, 2000, 0, "+1 212 555 0147")).substr(0, 12),
            "12125550147 ");
  EXPECT_EQ(Bytes(MakePhoneLogRecord(name, 1, 1, 2000, 0, "+4420794609581")).substr(0, 12),
            "442079460958");
  name[0] = 200;  // a damaged length byte is held to the field
  EXPECT_EQ(MakePhoneLogRecord(name, 1, 1, 2000, 0, "5550147")[12], 35);
}

TEST_F(PhoneDbFiles, MissingFileIsCreatedEmptyAndHoldsNoDuplicate) {
  Text error;
  EXPECT_EQ(LookUpNumber(TestFiles(), Path("users.dat"), "555-0147", {}, error), Lookup::kFree)
      << error;
  EXPECT_TRUE(fs::exists(Path("users.dat")));
  EXPECT_EQ(fs::file_size(Path("users.dat")), 0u);
  // The lock lives on a file of its own beside the database.
  EXPECT_TRUE(fs::exists(Path("users.dat.lck")));

  // The record has no dash and the lookup below has one, so the answer of taken also needs the
  // match by digits on a record read back.
  const PhoneRecord mine = WithPhone("5550147");
  ASSERT_TRUE(AppendRecord(TestFiles(), Path("users.dat"), mine, error)) << error;
  EXPECT_EQ(Contents(Path("users.dat")), Bytes(mine));
  EXPECT_EQ(LookUpNumber(TestFiles(), Path("users.dat"), "555-0147", {}, error), Lookup::kTaken);
}

TEST_F(PhoneDbFiles, ThreeRecordsSearchedAndAppendedAtOffset180) {
  // Three whole records make 180 bytes. The taken numbers cover the first, middle and last, so a
  // search that skips the first record or stops one early fails here.
  const Text before = Bytes(WithPhone("212-555-0001")) + Bytes(WithPhone("555-0147")) +
                      Bytes(WithPhone("2125550003"));
  Write(Path("users.dat"), before);
  Text error;
  for (const char* taken : {"212-555-0001", "555-0147", "(212) 555-0003"}) {
    EXPECT_EQ(LookUpNumber(TestFiles(), Path("users.dat"), taken, {}, error), Lookup::kTaken)
        << taken;
  }
  EXPECT_EQ(LookUpNumber(TestFiles(), Path("users.dat"), "212-555-0004", {}, error), Lookup::kFree);

  const PhoneRecord mine = WithPhone("7185550147");
  ASSERT_TRUE(AppendRecord(TestFiles(), Path("users.dat"), mine, error)) << error;
  EXPECT_EQ(Contents(Path("users.dat")), before + Bytes(mine));
}

TEST_F(PhoneDbFiles, RecordCountIsTheLengthRoundedToWholeRecords) {
  struct Case {
    // The offset is (length + 30) / 60 * 60 in whole numbers: 29 gives 0, 30 gives 60, 209 gives
    // 180 and 210 gives 240. A tail shorter than half a record is overwritten; a longer one counts
    // as a record and is kept.
    size_t length, offset;
  } cases[] = {{29, 0}, {30, 60}, {190, 180}, {209, 180}, {210, 240}};
  for (const Case& c : cases) {
    Write(Path("users.dat"), Text(c.length, 'x'));
    Text error;
    ASSERT_TRUE(AppendRecord(TestFiles(), Path("users.dat"), WithPhone("5550147"), error)) << error;
    const Text after = Contents(Path("users.dat"));
    // The new record ends the file: for length 30 it starts at 60 and the size becomes 120, with a
    // gap from 30 to 59.
    ASSERT_EQ(after.size(), std::max(c.length, c.offset + 60)) << c.length;
    EXPECT_EQ(after.substr(c.offset, 12), "5550147     ") << c.length;
  }
}

TEST_F(PhoneDbFiles, UnusableFileGivesTheReason) {
  Text error;
  fs::create_directories(Path("folder"));
  EXPECT_EQ(LookUpNumber(TestFiles(), Path("folder"), "555", {}, error), Lookup::kFailed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(LookUpNumber(TestFiles(), Path("folder"), "555", {}, error), Lookup::kFailed);
  EXPECT_EQ(error, Path("folder") + ": Is a directory");
  // The lock file beside it is the first the door opens: the failure names it.
  EXPECT_EQ(LookUpNumber(TestFiles(), Path("missing/users.dat"), "555", {}, error),
            Lookup::kFailed);
  EXPECT_EQ(error, Path("missing/users.dat.lck") + ": No such file or directory");
  EXPECT_FALSE(AppendRecord(TestFiles(), Path("missing/users.dat"), WithPhone("5"), error));
}

// A record that cannot be read is no free number: the check must not pass it. The records are
// read a block at a time, and the failure names the block's.
TEST_F(PhoneDbFiles, ARecordThatCannotBeReadIsNoFreeNumber) {
  Write(Path("users.dat"), Bytes(WithPhone("5550100")) + Bytes(WithPhone("5550147")));
  sim::FaultyFiles files(TestFiles());
  files.Fail(sim::FileCall::kRecordRead, "users.dat", "Input/output error");
  Text error;
  EXPECT_EQ(LookUpNumber(files, Path("users.dat"), "555-0147", {}, error), Lookup::kFailed);
  EXPECT_EQ(error, Path("users.dat") + ": cannot read records 1 to 2");
}

// The verdict's re-check goes on from the duplicate check's search: it reads the records
// appended since while the file is the one searched and no shorter, and the whole file once it
// was replaced or cut.
TEST_F(PhoneDbFiles, TheVerdictsRecheckReadsWhatCameSinceTheSearch) {
  const Text db = Path("users.dat");
  const Text others = Bytes(WithPhone("3125550199")) + Bytes(WithPhone("7185550100"));
  const Text taken = Bytes(WithPhone("217-555-0147"));  // the number, written another way
  enum class Change { kNone, kAppended, kEarlierChangedInPlace, kReplaced, kCutAndAppended };
  struct Case {
    const char* what;
    Change change;
    bool searched;  // the duplicate check's search kept
    RecordOutcome outcome;
  } cases[] = {
      {"nothing since", Change::kNone, true, RecordOutcome::kRecorded},
      {"appended by another node", Change::kAppended, true, RecordOutcome::kTaken},
      // Read once by the search, which found no number there: not read again.
      {"an earlier record changed in place", Change::kEarlierChangedInPlace, true,
       RecordOutcome::kRecorded},
      {"replaced by ringvett-db", Change::kReplaced, true, RecordOutcome::kTaken},
      {"cut, then appended", Change::kCutAndAppended, true, RecordOutcome::kTaken},
      {"no search kept", Change::kEarlierChangedInPlace, false, RecordOutcome::kTaken},
  };
  const NumberPlan plan("217");
  const PhoneRecord mine = WithPhone("5550147");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(db, others);
    Text error;
    RecordsRead searched;
    ASSERT_EQ(LookUpNumber(TestFiles(), db, "555-0147", plan, error, &searched), Lookup::kFree);
    ASSERT_TRUE(searched.file);
    EXPECT_EQ(searched.size, static_cast<int64_t>(others.size()));
    if (!c.searched) searched = {};
    switch (c.change) {
      case Change::kNone:
        break;
      case Change::kAppended:
        ASSERT_TRUE(AppendRecord(TestFiles(), db, WithPhone("217-555-0147"), error)) << error;
        break;
      case Change::kEarlierChangedInPlace: {
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        f.write(taken.data(), static_cast<std::streamsize>(taken.size()));
        break;
      }
      case Change::kReplaced:
        ASSERT_TRUE(TestFiles().ReplaceFile(db, taken + others.substr(kPhoneRecordSize), error));
        break;
      case Change::kCutAndAppended:
        fs::resize_file(db, 0);
        ASSERT_TRUE(AppendRecord(TestFiles(), db, WithPhone("217-555-0147"), error)) << error;
        break;
    }
    const Text before = Contents(db);
    bool then = false;
    EXPECT_EQ(RecordNumber(
                  TestFiles(), db, mine, "555-0147", plan, searched, kLockWaitMs,
                  [&then] { then = true; }, error),
              c.outcome)
        << error;
    const bool recorded = c.outcome == RecordOutcome::kRecorded;
    EXPECT_EQ(then, recorded);
    EXPECT_EQ(Contents(db), recorded ? before + Bytes(mine) : before);
  }
}

TEST_F(PhoneDbFiles, NodesAppendingAtOnceLoseAndCorruptNothing) {
  constexpr int kNodes = 8, kRecords = 150;
  const Text path = Path("users.dat");
  const auto node = [&](int n) {
    Text error;
    for (int i = 0; i < kRecords; ++i) {
      // Each record starts with a number of its own and is filled up with its node's letter: node
      // 3 at i = 7 writes 3007 and then 56 times d. As i stays below 1000, no two records are
      // equal.
      PhoneRecord r;
      r.fill(static_cast<uint8_t>('a' + n));
      const Text id = std::to_string(n * 1000 + i);
      std::copy(id.begin(), id.end(), r.begin());
      if (!AppendRecord(TestFiles(), path, r, error)) return 3;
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
    // After the leading digits, each byte must be the letter found in the last byte; a slot
    // written by two nodes would show both letters.
    ASSERT_EQ(r.find_first_not_of(fill, digits), Text::npos) << "mixed record at " << at;
    seen.insert(r);
  }
  // A lost record and one written twice would leave the total size right; 1200 distinct records
  // rule that out.
  EXPECT_EQ(seen.size(), size_t{kNodes} * kRecords);
}

}  // namespace
}  // namespace rv
