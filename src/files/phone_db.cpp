#include "files/phone_db.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "door/door.h"
#include "session/io.h"
#include "util/fileio.h"

namespace rv {

Text PhoneField(const Text& number) {
  Text field = number.substr(0, kRecPhoneWidth);
  // Only pads, since substr() has already cut: "5550147" gains five blanks.
  field.resize(kRecPhoneWidth, ' ');
  return field;
}

NumberSearch::NumberSearch(const Text& chosen, const NumberPlan& plan)
    : plan_(plan),
      field_(PhoneField(chosen)),
      digits_(DigitsOf(chosen)),
      key_(plan.Key(chosen)),
      run_(plan.RunOf(key_)) {}

bool NumberSearch::Names(const PhoneRecord& record) const {
  return NamesField(
      std::string_view(reinterpret_cast<const char*>(&record[kRecPhone]), kRecPhoneWidth));
}

bool NumberSearch::NamesField(std::string_view field) const {
  if (field == field_) return true;
  char digits[kRecPhoneWidth];
  size_t n = 0;
  for (const char ch : field.substr(0, kRecPhoneWidth)) {
    if (ch >= '0' && ch <= '9') digits[n++] = ch;
  }
  if (n == 0) return false;
  const std::string_view stored(digits, n);
  if (n == kRecPhoneWidth && std::string_view(digits_).substr(0, kRecPhoneWidth) == stored) {
    return true;
  }
  if (!run_.MayKeyAs(stored)) return false;
  // The field whole: a "+" in front is part of what the key reads.
  return plan_.Key(Text(field)) == key_;
}

bool RecordNamesNumber(const PhoneRecord& record, const Text& chosen, const NumberPlan& plan) {
  return NumberSearch(chosen, plan).Names(record);
}

PhoneRecord MakePhoneLogRecord(const uint8_t* name_field, int month, int day, int year,
                               uint16_t user_number, const Text& kept) {
  PhoneRecord record{};
  // An E.164 form that fits is kept whole; anything else by its first 12 digits.
  const bool e164 = kept.size() > 1 && kept.size() <= kRecPhoneWidth && kept[0] == '+' &&
                    DigitsOf(kept).size() == kept.size() - 1;
  const Text phone = PhoneField(e164 ? kept : DigitsOf(kept));
  std::copy(phone.begin(), phone.end(), record.begin() + kRecPhone);
  // A length byte above 35 (a damaged EXITINFO.BBS) would make readers of the record take the
  // date for part of the name.
  record[kRecNameLength] = std::min<uint8_t>(name_field[0], kRecNameWidth);
  std::copy(name_field + 1, name_field + 1 + kRecNameWidth, record.begin() + kRecName);
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", month % 100, day % 100, year % 100);
  std::copy(date, date + 8, record.begin() + kRecDate);
  record[kRecUserNumber] = user_number & 0xFF;
  record[kRecUserNumber + 1] = user_number >> 8;
  record[kRecReserved] = record[kRecReserved + 1] = 0;
  return record;
}

Text RecordName(const PhoneRecord& record) {
  const size_t n = std::min<size_t>(record[kRecNameLength], kRecNameWidth);
  return Text(reinterpret_cast<const char*>(&record[kRecName]), n);
}

Text DatabaseLockName(const Text& name) {
  return name + ".lck";
}

namespace {

// A failure names the file it met: the database, or its lock file beside it.
template <typename Result>
Result Failed(const Text& file, Text& error, Result result) {
  error = file + ": " + error;
  return result;
}

// The database opened under its lock, with its length then: what every reader and writer of it
// begins with. Empty on failure, `error` naming the file it met.
struct LockedDatabase {
  std::unique_ptr<FileLock> lock;
  std::unique_ptr<RecordFile> file;
  int64_t size;
};

std::optional<LockedDatabase> OpenLocked(Files& files, const Text& name, LockMode mode, int wait_ms,
                                         Text& error) {
  LockedDatabase db;
  db.lock = files.AcquireLock(DatabaseLockName(name), mode, wait_ms, error);
  if (!db.lock) return Failed(DatabaseLockName(name), error, std::nullopt);
  db.file = files.OpenRecords(name, RecordFile::Mode::kCreate, error);
  if (!db.file) return Failed(name, error, std::nullopt);
  db.size = db.file->Size();
  if (db.size < 0) {
    error = "cannot tell the file's length";
    return Failed(name, error, std::nullopt);
  }
  return db;
}

// Records read at once by a search: 60 KiB.
constexpr int64_t kSearchBlock = 1024;

enum class Scan { kNone, kFound, kFailed };

// The whole records of `file` from record `first` (counted from 0) to its length `size`, read a
// block at a time: whether one names the number.
Scan ScanRecords(RecordFile& file, int64_t first, int64_t size, const NumberSearch& search,
                 Text& error) {
  const int64_t count = size / static_cast<int64_t>(kPhoneRecordSize);
  if (first >= count) return Scan::kNone;
  std::vector<uint8_t> block(std::min(kSearchBlock, count - first) * kPhoneRecordSize);
  for (int64_t n = first; n < count; n += kSearchBlock) {
    const int64_t take = std::min(kSearchBlock, count - n);
    if (!file.ReadAt(n * kPhoneRecordSize, block.data(), take * kPhoneRecordSize)) {
      error = take == 1 ? "cannot read record " + std::to_string(n + 1)
                        : "cannot read records " + std::to_string(n + 1) + " to " +
                              std::to_string(n + take);
      return Scan::kFailed;
    }
    for (int64_t i = 0; i < take; ++i) {
      const auto* field = reinterpret_cast<const char*>(block.data() + i * kPhoneRecordSize);
      if (search.NamesField(std::string_view(field + kRecPhone, kRecPhoneWidth))) {
        return Scan::kFound;
      }
    }
  }
  return Scan::kNone;
}

// Where the re-check of the records may begin: past those `searched` read, while `file` (open
// now, at `size`) is the file it read and no shorter; else at the first record.
int64_t FirstUnsearched(RecordFile& file, int64_t size, const RecordsRead& searched) {
  if (!searched.file || size < searched.size) return 0;
  const std::optional<FileIdentity> now = file.Identity(), then = searched.file->Identity();
  if (!now || !then || *now != *then) return 0;
  return searched.size / static_cast<int64_t>(kPhoneRecordSize);
}

}  // namespace

Lookup LookUpNumber(Files& files, const Text& name, const Text& chosen, const NumberPlan& plan,
                    Text& error, RecordsRead* searched) {
  std::optional<LockedDatabase> db = OpenLocked(files, name, LockMode::kShared, kLockWaitMs, error);
  if (!db) return Lookup::kFailed;
  switch (ScanRecords(*db->file, 0, db->size, NumberSearch(chosen, plan), error)) {
    case Scan::kFound:
      return Lookup::kTaken;
    case Scan::kFailed:
      return Failed(name, error, Lookup::kFailed);
    case Scan::kNone:
      break;
  }
  if (searched != nullptr) *searched = RecordsRead{std::move(db->file), db->size};
  return Lookup::kFree;
}

bool AppendRecord(Files& files, const Text& name, const PhoneRecord& record, Text& error) {
  const std::optional<LockedDatabase> db =
      OpenLocked(files, name, LockMode::kExclusive, kLockWaitMs, error);
  if (!db) return false;
  const int64_t count = (db->size + kPhoneRecordSize / 2) / kPhoneRecordSize;  // nearest
  return db->file->WriteAt(count * kPhoneRecordSize, record.data(), record.size(), error) ||
         Failed(name, error, false);
}

RecordOutcome RecordNumber(Files& files, const Text& name, const PhoneRecord& record,
                           const Text& chosen, const NumberPlan& plan, const RecordsRead& searched,
                           int wait_ms, const std::function<void()>& then, Text& error) {
  const std::optional<LockedDatabase> db =
      OpenLocked(files, name, LockMode::kExclusive, wait_ms, error);
  if (!db) return RecordOutcome::kFailed;
  RecordFile& file = *db->file;
  const int64_t size = db->size;
  // The records the duplicate check searched named no one else's number then; what another
  // node appended since is all there is to read, unless the file was replaced or cut meanwhile.
  switch (ScanRecords(file, FirstUnsearched(file, size, searched), size, NumberSearch(chosen, plan),
                      error)) {
    case Scan::kFound:
      return RecordOutcome::kTaken;
    case Scan::kFailed:
      return Failed(name, error, RecordOutcome::kFailed);
    case Scan::kNone:
      break;
  }
  // Undone unless the whole verdict is written: the file as it was, cut back under the lock.
  struct CutBack {
    RecordFile& file;
    int64_t size;
    bool kept = false;
    ~CutBack() {
      Text ignored;
      if (!kept) file.Truncate(size, ignored);
    }
  } cut_back{file, size};
  const int64_t count = (size + kPhoneRecordSize / 2) / kPhoneRecordSize;  // nearest
  if (!file.WriteAt(count * kPhoneRecordSize, record.data(), record.size(), error) ||
      !file.Sync(error)) {
    return Failed(name, error, RecordOutcome::kFailed);
  }
  then();
  cut_back.kept = true;
  return RecordOutcome::kRecorded;
}

}  // namespace rv
