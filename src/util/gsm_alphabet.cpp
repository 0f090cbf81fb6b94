#include "util/gsm_alphabet.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "util/one_time_code.h"

namespace rv {

std::optional<uint8_t> GsmCode(char ch) {
  const auto c = static_cast<uint8_t>(ch);
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
  switch (ch) {
    case '@':
      // A valid code may be zero, so callers must test whether the optional holds a value, not the
      // value itself.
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

namespace {

// The length of the UTF-8 sequence of one character at `at` (2 to 4 bytes, the shortest form),
// and its code point; 0 when the bytes there are no such sequence.
size_t Utf8Character(const Text& text, size_t at, uint32_t& code) {
  const auto lead = static_cast<uint8_t>(text[at]);
  const size_t n = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (n == 0 || lead >= 0xF5 || at + n > text.size()) return 0;
  code = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto c = static_cast<uint8_t>(text[at + i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = code << 6 | (c & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

Text GsmTextProblem(const Text& text) {
  // Every character that cannot go, once each, in the order they stand: the sysop mends them
  // all at once. A sysop's editor writes UTF-8, so a sequence of it is named as its character.
  std::vector<Text> named;
  for (size_t i = 0; i < text.size();) {
    const char ch = text[i];
    size_t n = 1;
    if (!GsmCode(ch)) {
      const auto c = static_cast<uint8_t>(ch);
      char code[16];
      uint32_t point = 0;
      Text name;
      if (c >= 0x80 && (n = Utf8Character(text, i, point)) != 0) {
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(point));
        // A control or a mark that turns the text around is named by its number alone.
        const bool shown = point >= 0xA0 && !(point >= 0x2028 && point <= 0x202E) &&
                           !(point >= 0x2066 && point <= 0x2069) && point != 0xFEFF;
        name = shown ? "\"" + text.substr(i, n) + "\" (" + code + ")" : Text(code);
      } else if (c < 0x20 || c >= 0x7F) {
        n = 1;
        std::snprintf(code, sizeof code, "%02Xh", c);
        name = Text("the byte ") + code;
      } else {
        std::snprintf(code, sizeof code, "%02Xh", c);
        name =
            Text("\"") + ch + "\" (" + code +
            (ch == '`' ? ", in no table of the GSM alphabet)" : ", only in its extension table)");
      }
      if (std::find(named.begin(), named.end(), name) == named.end()) named.push_back(name);
    }
    i += n;
  }
  if (!named.empty()) {
    Text list;
    for (size_t i = 0; i < named.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == named.size() ? " and " : ", ") + named[i];
    }
    return "it holds " + list + ", which a text message cannot carry (it takes letters, " +
           "digits, the blank and !\"#$%&'()*+,-./:;<=>?@_)";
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
