// Telnet framing as RFC 2217 (COM-PORT-OPTION) uses it: a pure parser (bytes in, events out)
// and the encoders for the other direction. Nothing here touches a socket, so both ends of the
// protocol (the door's network port and the modem simulator's server) share it and the tests
// can feed it any stream.
//
// Everything that comes from the network is untrusted: the parser keeps a bounded buffer,
// never fails, and takes linear time in its input whatever the bytes are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rv::telnet {

inline constexpr uint8_t kIAC = 255;
inline constexpr uint8_t kDONT = 254;
inline constexpr uint8_t kDO = 253;
inline constexpr uint8_t kWONT = 252;
inline constexpr uint8_t kWILL = 251;
inline constexpr uint8_t kSB = 250;
inline constexpr uint8_t kSE = 240;

inline constexpr uint8_t kOptBinary = 0;
inline constexpr uint8_t kOptEcho = 1;
inline constexpr uint8_t kOptSuppressGoAhead = 3;
inline constexpr uint8_t kOptComPort = 44;

// COM-PORT-OPTION commands, client to server; the server answers with the code + 100.
namespace cpo {
inline constexpr uint8_t kSignature = 0;
inline constexpr uint8_t kSetBaudRate = 1;
inline constexpr uint8_t kSetDataSize = 2;
inline constexpr uint8_t kSetParity = 3;
inline constexpr uint8_t kSetStopSize = 4;
inline constexpr uint8_t kSetControl = 5;
inline constexpr uint8_t kNotifyLineState = 6;
inline constexpr uint8_t kNotifyModemState = 7;
inline constexpr uint8_t kFlowControlSuspend = 8;
inline constexpr uint8_t kFlowControlResume = 9;
inline constexpr uint8_t kSetLineStateMask = 10;
inline constexpr uint8_t kSetModemStateMask = 11;
inline constexpr uint8_t kPurgeData = 12;
inline constexpr uint8_t kServerOffset = 100;

inline constexpr uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3;
inline constexpr uint8_t kStopOne = 1, kStopTwo = 2;
inline constexpr uint8_t kDtrOn = 8, kDtrOff = 9;
inline constexpr uint8_t kPurgeReceive = 1;
inline constexpr uint8_t kModemCarrierDetect = 0x80;
}  // namespace cpo

struct Event {
  enum class Kind : uint8_t {
    kData,            // `bytes`: payload, IAC IAC already undone
    kNegotiation,     // `verb` WILL, WONT, DO or DONT; `option`
    kSubnegotiation,  // `option`; `bytes` the parameters (IAC IAC undone)
    kCommand,         // any other IAC command; `verb` its code (NOP, AYT, GA, ...)
  };
  Kind kind = Kind::kData;
  uint8_t verb = 0;
  uint8_t option = 0;
  bool truncated = false;  // subnegotiation longer than the parser keeps: parameters cut
  std::string bytes;

  bool operator==(const Event&) const = default;
};

class Parser {
 public:
  // A subnegotiation longer than this is cut (and flagged): no COM-PORT command needs more.
  static constexpr size_t kMaxSubnegotiation = 256;

  // Appends the events of these bytes to `out`. A sequence split across calls is completed
  // by the next call; consecutive data bytes of one call form one event.
  void Feed(std::string_view in, std::vector<Event>& out);
  // Back to the start state (a new connection).
  void Reset() { *this = Parser{}; }

 private:
  enum class State : uint8_t { kData, kIac, kVerb, kSubOption, kSub, kSubIac };
  State state_ = State::kData;
  uint8_t verb_ = 0;
  Event sub_;
};

// Data for the wire: every 0xFF doubled.
void AppendEscaped(std::string& out, std::string_view data);
void AppendNegotiation(std::string& out, uint8_t verb, uint8_t option);
// IAC SB option command parameters... IAC SE, with 0xFF in the parameters doubled.
void AppendSubnegotiation(std::string& out, uint8_t option, uint8_t command,
                          std::string_view parameters);
// A 32-bit number in network order, as SET-BAUDRATE carries it.
std::string BigEndian32(uint32_t value);
uint32_t ReadBigEndian32(std::string_view four);

}  // namespace rv::telnet
