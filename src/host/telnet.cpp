/*
 * Turns a Telnet byte stream into events and builds the escaped byte sequences for the other
 * direction. Feed is a state machine that takes one byte at a time; its state, the pending verb
 * and the half-built subnegotiation live in the Parser, so input may break off anywhere. The
 * encoders keep no state and append to the caller's string.
 */
#include "host/telnet.h"

namespace rv::telnet {

void Parser::Feed(std::string_view in, std::vector<Event>& out) {
  // Data bytes of this call gather into one event; it is closed by any other event.
  auto data = [&out]() -> std::string& {
    // A data event already last in the caller's vector is extended, not followed by a new one.
    if (out.empty() || out.back().kind != Event::Kind::kData) out.push_back(Event{});
    return out.back().bytes;
  };
  auto sub_byte = [this](char c) {
    // Past the limit bytes are still consumed, so framing holds until IAC SE: of 300 bytes the
    // first 256 are kept.
    if (sub_.bytes.size() < kMaxSubnegotiation) {
      sub_.bytes.push_back(c);
    } else {
      sub_.truncated = true;
    }
  };
  for (const char ch : in) {
    // Where char is signed, 0xFF would be -1 and never equal kIAC.
    const auto c = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::kData:
        if (c == kIAC) {
          state_ = State::kIac;
        } else {
          data().push_back(ch);
        }
        break;
      case State::kIac:
        if (c == kIAC) {
          data().push_back(ch);
          state_ = State::kData;
        } else if (c == kWILL || c == kWONT || c == kDO || c == kDONT) {
          verb_ = c;
          state_ = State::kVerb;
        } else if (c == kSB) {
          state_ = State::kSubOption;
        } else {
          // SE outside a subnegotiation lands here too: a stray command, reported and ignored.
          out.push_back(Event{Event::Kind::kCommand, c, 0, false, {}});
          state_ = State::kData;
        }
        break;
      case State::kVerb:
        out.push_back(Event{Event::Kind::kNegotiation, verb_, c, false, {}});
        state_ = State::kData;
        break;
      case State::kSubOption:
        sub_ = Event{Event::Kind::kSubnegotiation, 0, c, false, {}};
        state_ = State::kSub;
        break;
      case State::kSub:
        if (c == kIAC) {
          state_ = State::kSubIac;
        } else {
          sub_byte(ch);
        }
        break;
      case State::kSubIac:
        if (c == kIAC) {
          sub_byte(ch);
          state_ = State::kSub;
        } else if (c == kSE) {
          out.push_back(std::move(sub_));
          sub_ = Event{};
          state_ = State::kData;
        } else {
          // A command inside a subnegotiation: the peer broke the framing. The unfinished
          // subnegotiation is dropped and the command read as if IAC had come in the data.
          sub_ = Event{};
          state_ = State::kIac;
          // The state must be kIac before this call. The byte is neither IAC nor SE here, so the
          // recursion goes one level deep: IAC SB 44 1 IAC WILL 0 yields only the negotiation WILL
          // 0.
          Feed(std::string_view(&ch, 1), out);
        }
        break;
    }
  }
}

void AppendEscaped(std::string& out, std::string_view data) {
  for (const char ch : data) {
    out.push_back(ch);
    if (static_cast<uint8_t>(ch) == kIAC) out.push_back(ch);
  }
}

void AppendNegotiation(std::string& out, uint8_t verb, uint8_t option) {
  out.push_back(static_cast<char>(kIAC));
  out.push_back(static_cast<char>(verb));
  out.push_back(static_cast<char>(option));
}

void AppendSubnegotiation(std::string& out, uint8_t option, uint8_t command,
                          std::string_view parameters) {
  out.push_back(static_cast<char>(kIAC));
  out.push_back(static_cast<char>(kSB));
  out.push_back(static_cast<char>(option));
  // The command byte is escaped like the parameters; the parser returns it as the first of the
  // event's bytes.
  AppendEscaped(out, std::string_view(reinterpret_cast<const char*>(&command), 1));
  AppendEscaped(out, parameters);
  out.push_back(static_cast<char>(kIAC));
  out.push_back(static_cast<char>(kSE));
}

std::string BigEndian32(uint32_t value) {
  std::string s(4, '\0');
  // Shifts run 24, 16, 8, 0: 115200 (0x0001C200) becomes 00 01 C2 00, not yet escaped.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  return s;
}

uint32_t ReadBigEndian32(std::string_view four) {
  uint32_t v = 0;
  // Short input is not padded: 01 02 gives 258, and an empty view gives 0.
  for (size_t i = 0; i < 4 && i < four.size(); ++i) {
    v = (v << 8) | static_cast<uint8_t>(four[i]);
  }
  return v;
}

}  // namespace rv::telnet
