/*
 * Moves bytes between the door and a line model on virtual time. Bytes sent queue in tx_ and reach
 * the model in order; its answers are pulled into rx_ before the door looks at its input.
 * NextEventUs gives the earlier of the next byte's departure and the model's own next event, and
 * AdvanceTo plays both in time order up to the time asked, so the clock's owner must call it for
 * timed bytes to leave.
 */
#include "sim/sim_port.h"

#include <algorithm>
#include <cstdio>

namespace rv::sim {

unsigned SimPort::BpsOf(uint8_t speed_code) {
  // The top three bits of the code pick the rate: 0xA3 >> 5 is 5, so 2400.
  static constexpr unsigned kRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
  return kRates[speed_code >> 5];
}

void SimPort::Call(std::string what) {
  calls_.push_back({now_, std::move(what)});
}

void SimPort::Touch() {
  if (!open_) ++calls_while_closed_;
}

int64_t SimPort::CharUs() const {
  if (!options_.line_timing) return 0;
  const unsigned bps = bps_ ? bps_ : options_.initial_bps;
  // Ten bits a byte, in whole microseconds: 10,000,000 / 2400 gives 4166. Zero means that bytes
  // take no time.
  return bps ? 10'000'000 / bps : 0;
}

void SimPort::Pull() {
  for (char ch : modem_.TakeOutput()) rx_.push_back(static_cast<uint8_t>(ch));
}

void SimPort::DeliverFront() {
  const uint8_t c = tx_.front();
  tx_.pop_front();
  modem_.Receive(c);
  tx_due_us_ += CharUs();
}

bool SimPort::Initialise() {
  Call("Initialise");
  // The end time is exclusive, so the default 0 to 0 is never in use.
  in_use_ = options_.in_use_from_us <= now_ && now_ < options_.in_use_until_us;
  if (!options_.driver_present || in_use_) return false;
  open_ = true;
  return true;
}

void SimPort::Deinitialise() {
  Touch();
  Call("Deinitialise");
  open_ = false;
}

void SimPort::SetSpeed(uint8_t speed_code, unsigned baud) {
  Touch();
  char text[32];
  std::snprintf(text, sizeof text, "SetSpeed %02X %u", speed_code, baud);
  Call(text);
  bps_ = baud ? baud : BpsOf(speed_code);
  modem_.SetLineSpeed(bps_);
}

PortStatus SimPort::Status() {
  Touch();
  ++status_calls_;
  return PortStatus{modem_.Carrier(), tx_.empty(), tx_.size()};
}

void SimPort::SetDtr(bool raised) {
  Touch();
  Call(raised ? "SetDtr 1" : "SetDtr 0");
  modem_.SetDtr(raised);
  Pull();
}

void SimPort::PurgeInput() {
  Touch();
  Call("PurgeInput");
  Pull();
  rx_.clear();
}

bool SimPort::TransmitNoWait(uint8_t c) {
  Touch();
  if (tx_.size() >= options_.tx_capacity) return false;
  transmitted_.push_back(static_cast<char>(c));
  // Only a byte entering an empty queue starts the clock; later ones follow from DeliverFront.
  if (tx_.empty()) tx_due_us_ = now_ + CharUs();
  tx_.push_back(c);
  // Without line timing a byte leaves at once, unless the line is held.
  if (!stalled_ && CharUs() == 0) {
    while (!tx_.empty()) DeliverFront();
    Pull();
  }
  return true;
}

bool SimPort::PeekInput() {
  Touch();
  Pull();
  return !rx_.empty();
}

uint8_t SimPort::ReceiveChar() {
  Touch();
  Pull();
  if (rx_.empty()) return 0;
  const uint8_t c = rx_.front();
  rx_.pop_front();
  return c;
}

std::optional<int64_t> SimPort::NextEventUs() const {
  std::optional<int64_t> next = modem_.NextEventUs();
  if (!tx_.empty() && !stalled_) {
    const int64_t due = std::max(tx_due_us_, now_);
    next = next ? std::min(*next, due) : due;
  }
  return next;
}

void SimPort::AdvanceTo(int64_t us) {
  for (;;) {
    const std::optional<int64_t> model_next = modem_.NextEventUs();
    const bool draining = !tx_.empty() && !stalled_;
    const int64_t drain_due = std::max(tx_due_us_, now_);
    // On a tie the byte goes first, so the model receives it before a later pass of the loop.
    if (draining && drain_due <= us && (!model_next || drain_due <= *model_next)) {
      now_ = drain_due;
      modem_.AdvanceTo(now_);
      if (tx_due_us_ < now_) tx_due_us_ = now_;  // the line was held: restart the byte clock
      DeliverFront();
      continue;
    }
    if (model_next && *model_next <= us) {
      now_ = std::max(now_, *model_next);
      modem_.AdvanceTo(now_);
      // Without this, a model whose event stays due at the same time would loop forever.
      if (modem_.NextEventUs() == model_next && *model_next <= now_) break;  // guard
      continue;
    }
    break;
  }
  now_ = std::max(now_, us);
  modem_.AdvanceTo(now_);
  Pull();
}

}  // namespace rv::sim
