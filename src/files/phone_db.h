// The phone-number database: 60-byte records of the numbers the door has validated, so that one
// number cannot validate a second account. No header; record n lies at (n - 1) * 60.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "util/text.h"

namespace rv {
struct Door;
class Files;
class RecordFile;

inline constexpr size_t kPhoneRecordSize = 60;
using PhoneRecord = std::array<uint8_t, kPhoneRecordSize>;

// Field offsets of a record.
inline constexpr size_t kRecPhone = 0, kRecPhoneWidth = 12, kRecNameLength = 12, kRecName = 13,
                        kRecNameWidth = 35, kRecDate = 48, kRecUserNumber = 56, kRecReserved = 58;

// The digits of a number, every other character dropped.
Text DigitsOf(const Text& number);
// A number (or a bad-number line) the door may put into a dial command: only digits, blanks, "-",
// "(", ")" and ".", and at least one digit. Anything else could reach the modem as a command (";"
// back to command mode, "!" hook flash, "*" and "#" feature codes).
bool DialableNumber(const Text& number);
// A number as the phone field holds it: filled out with blanks, or cut, to 12 characters.
Text PhoneField(const Text& number);
// A record names `chosen` when its phone field equals the number as a record stores it, or
// when the digits of the field equal the first 12 digits of the number (both non-empty), so
// that punctuation cannot make a number look new.
bool RecordNamesNumber(const PhoneRecord& record, const Text& chosen);

// The caller's record: the name field copied from EXITINFO.BBS's (length byte and 35 bytes),
// the date as MM-DD-YY, the user record number, and the first 12 digits of the number (a
// record stored as typed would make "(212) 555-0147" into "(212) 555-01" and refuse every
// later caller of that exchange).
PhoneRecord MakePhoneLogRecord(const uint8_t* name_field, int month, int day, int year,
                               uint16_t user_number, const Text& chosen);
// The caller's name as the record holds it (the bytes its length byte counts).
Text RecordName(const PhoneRecord& record);

class PhoneDatabase {
 public:
  // Opens the file for reading and writing, creating it empty when missing; null with the
  // reason in `error` when it cannot be opened.
  static std::shared_ptr<PhoneDatabase> Open(Files& files, const Text& name, Text& error);
  ~PhoneDatabase();

  // The search: true when a whole record names `chosen`.
  bool Contains(const Text& chosen);
  // Writes `record` as number of records + 1, the count taken from the file length divided by
  // 60 and rounded, under an exclusive lock so that two nodes never take the same slot.
  bool Append(const PhoneRecord& record, Text& error);

 private:
  explicit PhoneDatabase(std::unique_ptr<RecordFile> file);
  std::unique_ptr<RecordFile> file_;
};

// Adds PhoneLogRecord at the end of the database (a validated remote caller only), then
// closes the file. Does nothing without USERDIR.
void AppendPhoneLogRecord(Door& door);

}  // namespace rv
