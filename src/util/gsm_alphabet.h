// The characters a text message may carry. The door sets the GSM modem to text mode with the
// GSM character set (AT+CMGF=1, AT+CSCS="GSM"): each character then goes to the modem as one
// byte, its code in the GSM 7-bit default alphabet (3GPP TS 23.038), and a message of at most
// 160 of them is one message.
//
// The door's own texts are ASCII. Letters, digits, the blank and !"#%&'()*+,-./:;<=>? have the
// same code in both; @, $ and _ have codes of their own (00h, 02h, 11h). The backquote is in
// neither table, and ^ { } \ [ ~ ] | are only in the extension table, whose escape (1Bh) would
// cancel the text entry; control bytes and bytes above 7Fh (whose character set the door cannot
// tell) are no text at all. None of these can be sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "util/text.h"

namespace rv {

inline constexpr size_t kMaxTextMessageLength = 160;

// The GSM code of a character of the door's text; nullopt for one a message cannot carry.
std::optional<uint8_t> GsmCode(char c);
// Why `text` cannot be sent as one message (every character that cannot be carried, a UTF-8
// sequence named as its character, or its length), in words for a warning; empty when it can.
Text GsmTextProblem(const Text& text);
// `text` as the bytes the modem takes; nullopt when GsmTextProblem has something to say.
std::optional<Text> GsmEncode(const Text& text);

}  // namespace rv
