// The phone-number database: 60-byte records of the numbers the door has validated, so that one
// number cannot validate a second account. No header; record n lies at (n - 1) * 60.
//
// Nodes share it through a lock file beside it (NAME.lck, never replaced): a reader holds the
// shared lock only while it reads, a writer the exclusive one while it writes, and each opens
// the database by name once it holds the lock, so that one that ringvett-db replaced meanwhile
// is read or written as the new file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "door/number_key.h"
#include "util/fileio.h"
#include "util/text.h"

namespace rv {
struct Door;

inline constexpr size_t kPhoneRecordSize = 60;
using PhoneRecord = std::array<uint8_t, kPhoneRecordSize>;

// Field offsets of a record.
inline constexpr size_t kRecPhone = 0, kRecPhoneWidth = 12, kRecNameLength = 12, kRecName = 13,
                        kRecNameWidth = 35, kRecDate = 48, kRecUserNumber = 56, kRecReserved = 58;

// A number as the phone field holds it: filled out with blanks, or cut, to 12 characters.
Text PhoneField(const Text& number);
// A record names `chosen` when its phone field equals the number as a record stores it, when the
// keys of the two numbers are equal (NumberPlan::Key), or when the field holds 12 digits (a
// number the record cut at 12) that begin the number's digits: punctuation, a leading 1 or a
// missing area code cannot make a number look new.
bool RecordNamesNumber(const PhoneRecord& record, const Text& chosen, const NumberPlan& plan);

// RecordNamesNumber for one number over many records: what it asks of the number (its field,
// digits and key, and the run of digits that every number keying as it holds) worked out once,
// so that a record whose digits lack that run is passed over after a few comparisons, without
// the number library. A database of a million records is searched in a blink.
class NumberSearch {
 public:
  NumberSearch(const Text& chosen, const NumberPlan& plan);
  bool Names(const PhoneRecord& record) const;
  // `field`: a record's phone field, its 12 bytes.
  bool NamesField(std::string_view field) const;

 private:
  NumberPlan plan_;
  Text field_, digits_, key_;
  KeyRun run_;
};

// The caller's record: the name field copied from EXITINFO.BBS's (length byte and 35 bytes),
// the date as MM-DD-YY, the user record number, and `kept` (the form the plan keeps,
// NumberPlan::KeptForm): an E.164 form of at most 12 characters whole, else its first 12
// digits (a record stored as typed would make "(212) 555-0147" into "(212) 555-01" and refuse
// every later caller of that exchange).
PhoneRecord MakePhoneLogRecord(const uint8_t* name_field, int month, int day, int year,
                               uint16_t user_number, const Text& kept);
// The caller's name as the record holds it (the bytes its length byte counts).
Text RecordName(const PhoneRecord& record);

// The lock file of the database `name`.
Text DatabaseLockName(const Text& name);

// A failure's `error` names the file it met, the database or its lock file, then the reason:
// "phones.dat.lck: Permission denied".
enum class Lookup { kFree, kTaken, kFailed };
// Under the shared lock: whether a whole record names `chosen`. A missing file is created
// empty, as the door always has. kFailed, with the reason in `error`, when the database cannot
// be locked, opened or read. With `searched`, a search that found no record leaves there the
// file it read and its length, for the verdict's re-check (RecordNumber).
Lookup LookUpNumber(Files& files, const Text& name, const Text& chosen, const NumberPlan& plan,
                    Text& error, RecordsRead* searched = nullptr);
// Under the exclusive lock: `record` written as number of records + 1, the count taken from
// the file length divided by 60 and rounded, so that two nodes never take the same slot. False,
// with the reason in `error`, when it cannot be locked, opened or written.
bool AppendRecord(Files& files, const Text& name, const PhoneRecord& record, Text& error);

enum class RecordOutcome { kRecorded, kTaken, kFailed };
// The verdict's record, under the database's exclusive lock (waited for at most `wait_ms`):
// the number looked for once more (another node may have recorded it since the screening:
// kTaken, nothing written), in the records appended since `searched` (the duplicate check's
// search, LookUpNumber) while the file at `name` is still the one it read and no shorter, else
// in the whole file; `record` written as AppendRecord writes it and made durable; then `then`
// runs with the lock still held. When the write or the flush fails (a full disk, an I/O error,
// part of a record), or `then` throws, the file is cut back to what it was, so that no node ever
// sees a record whose verdict was not written; a throw of `then` goes on once the lock is
// released. kFailed, with the reason in `error`.
RecordOutcome RecordNumber(Files& files, const Text& name, const PhoneRecord& record,
                           const Text& chosen, const NumberPlan& plan, const RecordsRead& searched,
                           int wait_ms, const std::function<void()>& then, Text& error);

}  // namespace rv
