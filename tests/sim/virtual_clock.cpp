#include "sim/virtual_clock.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace rv::sim {

void VirtualClock::AddSource(EventSource& source) {
  sources_.push_back(&source);
  source.AdvanceTo(now_us_);
}

DateTime VirtualClock::Now() {
  using namespace std::chrono;
  const sys_days day = year_month_day{year{start_.year}, month{static_cast<unsigned>(start_.month)},
                                      std::chrono::day{static_cast<unsigned>(start_.day)}};
  const sys_seconds t = day + hours{start_.hour} + minutes{start_.minute} + seconds{start_.second} +
                        seconds{now_us_ / 1'000'000};
  const sys_days d = floor<days>(t);
  const year_month_day ymd{d};
  const hh_mm_ss<seconds> hms{t - d};
  return DateTime{int{ymd.year()},
                  static_cast<int>(unsigned{ymd.month()}),
                  static_cast<int>(unsigned{ymd.day()}),
                  static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count())};
}

std::optional<int64_t> VirtualClock::NextEvent() const {
  std::optional<int64_t> next;
  for (const EventSource* s : sources_) {
    if (auto t = s->NextEventUs()) next = next ? std::min(*next, *t) : *t;
  }
  return next;
}

void VirtualClock::MoveTo(int64_t us) {
  if (us > limit_us_) {
    GiveUp("virtual clock: the run went past " + std::to_string(limit_us_ / 1'000'000) +
           " s of virtual time");
  }
  now_us_ = std::max(now_us_, us);
  for (EventSource* s : sources_) s->AdvanceTo(now_us_);
}

void VirtualClock::GiveUp(const std::string& why) {
  if (!gave_up_) gave_up_ = why;
  throw VirtualTimeExceeded(why);
}

void VirtualClock::SleepUntil(int64_t deadline_us) {
  ++sleeps_;
  const int64_t from = now_us_;
  // Step through the events on the way, so the modem and caller act at their own times.
  for (int same = 0;;) {
    const std::optional<int64_t> next = NextEvent();
    if (!next || *next > deadline_us) break;
    const int64_t before = now_us_;
    MoveTo(*next);
    if (now_us_ == before && ++same > 100000) {
      GiveUp("virtual clock: an event source does not consume its events");
    }
  }
  MoveTo(deadline_us);
  slept_us_ += now_us_ - from;
}

void VirtualClock::WaitForActivity(int64_t deadline_us, unsigned /*sources*/) {
  ++waits_;
  // The sources see what the door has done since the last step (a text that a script waits
  // for), so the events that it brings about are known before time moves on. Every scheduled
  // event counts as news: the simulated parts act at their own times.
  MoveTo(now_us_);
  int64_t target = deadline_us;
  if (const std::optional<int64_t> next = NextEvent(); next && *next < target) {
    target = std::max(*next, now_us_);
  }
  const int64_t before = now_us_;
  MoveTo(target);
  if (now_us_ != before) {
    idle_waits_ = 0;
  } else if (++idle_waits_ > 100000) {
    GiveUp("virtual clock: the door waits without time moving");
  }
}

}  // namespace rv::sim
