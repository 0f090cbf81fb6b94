// EXITINFO.BBS: the caller's 644-byte door record. ExitInfo is the in-memory copy; every byte
// the door does not interpret is written back exactly as it was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "util/text.h"

namespace rv {

class ExitInfo {
 public:
  static constexpr size_t kSize = 644;
  static constexpr size_t kBaudRate = 0, kUserName = 241, kUserCity = 277, kUserPassword = 303,
                          kDataPhone = 319, kHomePhone = 332, kUserFlags = 361,
                          kSecurityLevel = 373, kUserTimeLimit = 435, kUserRecordNumber = 445;
  // The widths of the string fields, behind their length bytes.
  static constexpr size_t kUserNameWidth = 35, kUserCityWidth = 25, kUserPasswordWidth = 15,
                          kPhoneWidth = 12;

  std::array<uint8_t, kSize> Bytes{};

  uint16_t Word(size_t offset) const { return Bytes[offset] | (Bytes[offset + 1] << 8); }
  void SetWord(size_t offset, uint16_t v) {
    Bytes[offset] = v & 0xFF;
    Bytes[offset + 1] = v >> 8;
  }
  // A string field: length byte, then `width` bytes; a length above the width gives the area.
  Text String(size_t offset, size_t width) const;
  // Pads with blanks or cuts to the width; the length byte never exceeds the width.
  void SetString(size_t offset, size_t width, const Text& value);

  uint16_t BaudRate() const { return Word(kBaudRate); }
  Text UserName() const { return String(kUserName, kUserNameWidth); }
  Text UserCity() const { return String(kUserCity, kUserCityWidth); }
  Text UserPassword() const { return String(kUserPassword, kUserPasswordWidth); }
  Text DataPhone() const { return String(kDataPhone, kPhoneWidth); }
  Text HomePhone() const { return String(kHomePhone, kPhoneWidth); }
  uint8_t UserFlags(int set) const { return Bytes[kUserFlags + set]; }
  uint16_t UserRecordNumber() const { return Word(kUserRecordNumber); }
};

}  // namespace rv
