#include "files/phone_db.h"

#include <algorithm>
#include <cstdio>

#include "door/door.h"
#include "session/io.h"
#include "util/fileio.h"

namespace rv {

Text PhoneField(const Text& number) {
  Text field = number.substr(0, kRecPhoneWidth);
  field.resize(kRecPhoneWidth, ' ');
  return field;
}

bool RecordNamesNumber(const PhoneRecord& record, const Text& chosen, const NumberPlan& plan) {
  const Text field(reinterpret_cast<const char*>(&record[kRecPhone]), kRecPhoneWidth);
  if (field == PhoneField(chosen)) return true;
  const Text stored = DigitsOf(field);
  if (stored.empty()) return false;
  // The field whole: a "+" in front is part of what the key reads.
  if (plan.Key(field) == plan.Key(chosen)) return true;
  return stored.size() == kRecPhoneWidth &&
         DigitsOf(chosen).compare(0, kRecPhoneWidth, stored) == 0;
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

}  // namespace

Lookup LookUpNumber(Files& files, const Text& name, const Text& chosen, const NumberPlan& plan,
                    Text& error) {
  const std::unique_ptr<FileLock> lock =
      files.AcquireLock(DatabaseLockName(name), LockMode::kShared, kLockWaitMs, error);
  if (!lock) return Failed(DatabaseLockName(name), error, Lookup::kFailed);
  const std::unique_ptr<RecordFile> file =
      files.OpenRecords(name, RecordFile::Mode::kCreate, error);
  if (!file) return Failed(name, error, Lookup::kFailed);
  const int64_t size = file->Size();
  if (size < 0) {
    error = "cannot tell the file's length";
    return Failed(name, error, Lookup::kFailed);
  }
  PhoneRecord record;
  for (int64_t n = 0; n < size / static_cast<int64_t>(kPhoneRecordSize); ++n) {
    if (!file->ReadAt(n * kPhoneRecordSize, record.data(), record.size())) {
      error = "cannot read record " + std::to_string(n + 1);
      return Failed(name, error, Lookup::kFailed);
    }
    if (RecordNamesNumber(record, chosen, plan)) return Lookup::kTaken;
  }
  return Lookup::kFree;
}

bool AppendRecord(Files& files, const Text& name, const PhoneRecord& record, Text& error) {
  const std::unique_ptr<FileLock> lock =
      files.AcquireLock(DatabaseLockName(name), LockMode::kExclusive, kLockWaitMs, error);
  if (!lock) return Failed(DatabaseLockName(name), error, false);
  const std::unique_ptr<RecordFile> file =
      files.OpenRecords(name, RecordFile::Mode::kCreate, error);
  if (!file) return Failed(name, error, false);
  const int64_t size = file->Size();
  if (size < 0) {
    error = "cannot tell the file's length";
    return Failed(name, error, false);
  }
  const int64_t count = (size + kPhoneRecordSize / 2) / kPhoneRecordSize;  // nearest
  return file->WriteAt(count * kPhoneRecordSize, record.data(), record.size(), error) ||
         Failed(name, error, false);
}

RecordOutcome RecordNumber(Files& files, const Text& name, const PhoneRecord& record,
                           const Text& chosen, const NumberPlan& plan,
                           const std::function<void()>& then, Text& error) {
  const std::unique_ptr<FileLock> lock =
      files.AcquireLock(DatabaseLockName(name), LockMode::kExclusive, kLockWaitMs, error);
  if (!lock) return Failed(DatabaseLockName(name), error, RecordOutcome::kFailed);
  const std::unique_ptr<RecordFile> file =
      files.OpenRecords(name, RecordFile::Mode::kCreate, error);
  if (!file) return Failed(name, error, RecordOutcome::kFailed);
  const int64_t size = file->Size();
  if (size < 0) {
    error = "cannot tell the file's length";
    return Failed(name, error, RecordOutcome::kFailed);
  }
  PhoneRecord stored;
  for (int64_t n = 0; n < size / static_cast<int64_t>(kPhoneRecordSize); ++n) {
    if (!file->ReadAt(n * kPhoneRecordSize, stored.data(), stored.size())) {
      error = "cannot read record " + std::to_string(n + 1);
      return Failed(name, error, RecordOutcome::kFailed);
    }
    if (RecordNamesNumber(stored, chosen, plan)) return RecordOutcome::kTaken;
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
  } cut_back{*file, size};
  const int64_t count = (size + kPhoneRecordSize / 2) / kPhoneRecordSize;  // nearest
  if (!file->WriteAt(count * kPhoneRecordSize, record.data(), record.size(), error) ||
      !file->Sync(error)) {
    return Failed(name, error, RecordOutcome::kFailed);
  }
  then();
  cut_back.kept = true;
  return RecordOutcome::kRecorded;
}

}  // namespace rv
