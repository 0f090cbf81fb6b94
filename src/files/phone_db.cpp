#include "files/phone_db.h"

#include <algorithm>
#include <cstdio>

#include "door/door.h"
#include "session/io.h"
#include "util/fileio.h"

namespace rv {

Text DigitsOf(const Text& number) {
  Text digits;
  for (char ch : number) {
    if (ch >= '0' && ch <= '9') digits.push_back(ch);
  }
  return digits;
}

bool DialableNumber(const Text& number) {
  bool digit = false;
  for (char ch : number) {
    if (ch >= '0' && ch <= '9') {
      digit = true;
    } else if (ch != ' ' && ch != '-' && ch != '(' && ch != ')' && ch != '.') {
      return false;
    }
  }
  return digit;
}

Text PhoneField(const Text& number) {
  Text field = number.substr(0, kRecPhoneWidth);
  field.resize(kRecPhoneWidth, ' ');
  return field;
}

bool RecordNamesNumber(const PhoneRecord& record, const Text& chosen) {
  const Text field(reinterpret_cast<const char*>(&record[kRecPhone]), kRecPhoneWidth);
  if (field == PhoneField(chosen)) return true;
  const Text stored = DigitsOf(field);
  const Text wanted = DigitsOf(chosen).substr(0, kRecPhoneWidth);
  return !stored.empty() && !wanted.empty() && stored == wanted;
}

PhoneRecord MakePhoneLogRecord(const uint8_t* name_field, int month, int day, int year,
                               uint16_t user_number, const Text& chosen) {
  PhoneRecord record{};
  const Text phone = PhoneField(DigitsOf(chosen));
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

std::shared_ptr<PhoneDatabase> PhoneDatabase::Open(Files& files, const Text& name, Text& error) {
  std::unique_ptr<RecordFile> file = files.OpenRecords(name, RecordFile::Mode::kCreate, error);
  if (!file) return nullptr;
  return std::shared_ptr<PhoneDatabase>(new PhoneDatabase(std::move(file)));
}

PhoneDatabase::PhoneDatabase(std::unique_ptr<RecordFile> file) : file_(std::move(file)) {}
PhoneDatabase::~PhoneDatabase() = default;

bool PhoneDatabase::Contains(const Text& chosen) {
  const int64_t count = std::max<int64_t>(file_->Size(), 0) / kPhoneRecordSize;
  PhoneRecord record;
  for (int64_t n = 0; n < count; ++n) {
    if (!file_->ReadAt(n * kPhoneRecordSize, record.data(), record.size())) return false;
    if (RecordNamesNumber(record, chosen)) return true;
  }
  return false;
}

bool PhoneDatabase::Append(const PhoneRecord& record, Text& error) {
  if (!file_->LockExclusive(error)) return false;
  const int64_t size = file_->Size();
  bool ok = size >= 0;
  if (!ok) error = "cannot tell the file's length";
  if (ok) {
    const int64_t count = (size + kPhoneRecordSize / 2) / kPhoneRecordSize;  // nearest
    ok = file_->WriteAt(count * kPhoneRecordSize, record.data(), record.size(), error);
  }
  file_->Unlock();
  return ok;
}

void AppendPhoneLogRecord(Door& door) {
  if (!door.settings.UserDirGiven) return;
  if (door.Remote() && door.validation.Database) {
    Text error;
    if (!door.validation.Database->Append(door.validation.PhoneLogRecord, error)) {
      // The caller is validated already; the sysop has to add the number by hand.
      ShowLocal(door,
                Text(kCRLF) + "Could not write " + door.settings.UserDir + ": " + error + kCRLF);
    }
  }
  door.validation.Database.reset();
}

}  // namespace rv
