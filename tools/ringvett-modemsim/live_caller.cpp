#include "live_caller.h"

#include "console/cp437.h"

namespace rv::modemsim {

LiveCaller::LiveCaller(sim::ModemModel& model)
    : model_(model), script_(model.AddCaller()), online_(model.Carrier()) {}

void LiveCaller::Keys(std::string_view keys) {
  for (const char ch : keys) {
    if (static_cast<uint8_t>(ch) == kHangUpKey) {
      script_.HangUp();
    } else {
      script_.Type(std::string(1, ch), 0);  // typed now: no gap behind the previous key
    }
  }
}

std::string LiveCaller::Screen() {
  std::string out;
  const std::string text = model_.CallerText();
  for (; shown_ < text.size(); ++shown_) {
    const auto c = static_cast<uint8_t>(text[shown_]);
    // The door's texts are in the PC character set; control characters act on the terminal
    // as they would on the caller's.
    out += c < 0x80 ? std::string(1, static_cast<char>(c)) : Utf8(Cp437Glyph(c));
  }
  // A text message to the caller's phone (from the GSM modem) shows as the phone would.
  for (; messages_shown_ < model_.text_messages().size(); ++messages_shown_) {
    out += "\r\n[ringvett-modemsim: a text message on your phone: \"" +
           model_.text_messages()[messages_shown_] + "\"]\r\n";
  }
  if (model_.Carrier() != online_) {
    online_ = model_.Carrier();
    out += online_ ? "\r\n[ringvett-modemsim: the door calls back; you have answered]\r\n"
                   : "\r\n[ringvett-modemsim: the line is hung up]\r\n";
  }
  return out;
}

}  // namespace rv::modemsim
