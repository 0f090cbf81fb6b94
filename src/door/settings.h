// Settings: one field (or a few) per configuration keyword, filled once at start-up and read-only
// from then on; what a run decides on its way lives in the run's own state (door.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "util/text.h"

namespace rv {

struct FlagUpdate {
  bool Given = false;
  uint8_t Byte = 0;  // the new flag byte, computed when the keyword was read
  bool operator==(const FlagUpdate&) const = default;
};

struct Settings {
  Text SysopName, SystemName1, SystemName2;
  int16_t PortNumber = 0;
  // Our DEVICE keyword: a device path, rfc2217://host:port, fd:N or NONE; without it PORT.
  std::optional<Text> Device;
  Text DialPrefix, LongDistance, ModemSuffix;
  int16_t MaxAttempts = 0;
  float ModemTimeout = 0, UserTimeout = 0;
  Text ModemInit, ModemReset;
  Text LogPath;
  Text UserDir;
  bool UserDirGiven = false;
  Text BadNumberPath;
  bool BadNumberGiven = false;
  int16_t WaitTime = 0;
  Text OffHook, OnHook;
  std::array<Text, 5> AreaCodes;
  int AreaCodeCount = 0;
  bool StripAreaCode = true;
  Text EditPhone;
  bool EditAllowed = false, PermanentEdit = false;
  std::array<Text, 2> QuickPhones;
  int QuickPhoneCount = 0;
  Text ValidGoodbye, InvalidGoodbye, LdGoodbye;
  Text ExitInfoPath = "exitinfo.bbs";
  Text YourCitySt;
  Text HitAnyKey, SlowModem, Display;
  int16_t Foreground = 0, Background = 0;
  int16_t WindowForeground = 0, WindowBackground = 0, WindowFrame = 0;
  int16_t SecLevel = 0;
  bool SecLevelGiven = false;
  std::array<FlagUpdate, 4> Flags;  // sets A, B, C, D
  bool FlagsGiven = false;
  int16_t TimeLimit = 0;
  bool TimeLimitGiven = false;
  int16_t LdStart = 0, LdStop = 0;
  bool LdWindowGiven = false;
  // Abuse protection; each is off unless given, and one whose value makes no sense is turned
  // off again at start-up (SettleAbuseSettings) with a warning. A missing number reads as -1.
  struct DialLimitValue {
    int16_t Count = 0, Hours = 0;  // DIALLIMIT n hours
    bool operator==(const DialLimitValue&) const = default;
  };
  std::optional<DialLimitValue> DialLimit;
  struct CallWindowValue {
    int16_t Start = 0, Stop = 0;  // CALLWINDOW start stop, each hours x 100 + minutes
    bool operator==(const CallWindowValue&) const = default;
  };
  std::optional<CallWindowValue> CallWindow;
  std::optional<Text> NumberRegion;  // NUMBERREGION, in capitals
  bool LdByAreaCode = false;         // LDBYAREACODE YES

  // VERIFYBY: the word of one of the ways of verifying (validate/ways.h), or CHOICE, which
  // asks the caller. A way whose settings cannot serve it (SMS without NUMBERREGION or
  // SMSDEVICE) is turned back to CALLBACK at start-up (SettleAbuseSettings) with a warning.
  Text VerifyBy = "CALLBACK";
  // Verification by a one-time code sent as a text message through the board's own GSM modem.
  std::optional<Text> SmsDevice;         // SMSDEVICE: a device path or rfc2217://
  Text SmsText = "%s: your code is %c";  // SMSTEXT: %c the code, %s SYSNAME1
  int16_t SmsCodeMinutes = 10;           // SMSCODETIME
  // The limits on the texts, always in force while texts may be sent (the default unless a
  // line gives another value): SMSLIMIT's count within its hours, for a number and for an
  // account alike, and SMSHOURLY's count of every node's texts in the last hour.
  DialLimitValue SmsLimit = {3, 24};
  int16_t SmsHourly = 20;

  bool Direct() const { return Display == "DIRECT"; }
  bool operator==(const Settings&) const = default;
};

}  // namespace rv
