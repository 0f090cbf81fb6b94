#include "util/gsm_alphabet.h"

#include <cstdio>

#include "util/one_time_code.h"

namespace rv {

std::optional<uint8_t> GsmCode(char ch) {
  const auto c = static_cast<uint8_t>(ch);
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
  switch (ch) {
    case '@':
      return 0x00;
    case '$':
      return 0x02;
    case '_':
      return 0x11;
    case ' ':
    case '!':
    case '"':
    case '#':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
      return c;
    default:
      return std::nullopt;
  }
}

Text GsmTextProblem(const Text& text) {
  for (const char ch : text) {
    if (GsmCode(ch)) continue;
    const auto c = static_cast<uint8_t>(ch);
    char code[8];
    std::snprintf(code, sizeof code, "%02Xh", c);
    if (c < 0x20 || c >= 0x7F) {
      return Text("it holds the byte ") + code + ", which is no character of a text message";
    }
    const Text shown = Text("\"") + ch + "\" (" + code + ")";
    if (ch == '`') return "it holds " + shown + ", which is not in the GSM 7-bit default alphabet";
    return "it holds " + shown +
           ", which is only in the GSM alphabet's extension table that a text-mode message "
           "cannot carry";
  }
  if (text.size() > kMaxTextMessageLength) {
    return "it is " + std::to_string(text.size()) + " characters long, more than the " +
           std::to_string(kMaxTextMessageLength) + " of one text message";
  }
  return {};
}

std::optional<Text> GsmEncode(const Text& text) {
  if (text.size() > kMaxTextMessageLength) return std::nullopt;
  Text out;
  out.reserve(text.size());
  for (const char ch : text) {
    const std::optional<uint8_t> code = GsmCode(ch);
    if (!code) {
      Wipe(out);  // the part encoded so far may hold a secret
      return std::nullopt;
    }
    out.push_back(static_cast<char>(*code));
  }
  return out;
}

}  // namespace rv
