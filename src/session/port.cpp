// Port operations over the serial-port seam. While the port is not open (before OpenFossil,
// after FossilClose) they leave the port alone, so a fatal error early in start-up can still
// run through the usual reporting.
#include "session/port.h"

#include <cstdint>

#include "console/hotkeys.h"
#include "door/door.h"
#include "files/log.h"
#include "session/io.h"
#include "session/stall.h"
#include "util/timing.h"

namespace rv {

Ending NoFossil(const Text& why) {
  Ending e = AbortEnding(EndingKind::kNoPort, "NO FOSSIL", Text());
  e.LocalText = Text(kCRLF) + "Ringvett could not Initialize FOSSIL driver." + kCRLF;
  if (!why.empty()) e.LocalText += why + kCRLF;
  return e;
}

std::optional<Ending> OpenFossil(Door& door) {
  if (door.port().Initialise()) {
    door.driver.PortOpen = true;
    return std::nullopt;
  }
  // The host knows why (no such device, the line in use, a server that refused).
  return NoFossil(door.port().Error());
}

void SetPortSpeed(Door& door) {
  if (!door.driver.PortOpen) return;
  // A rate without a speed code (code 0) is handed over as it is.
  const unsigned baud = door.driver.SpeedCode == 0 ? door.exit_info.BaudRate() : 0;
  door.port().SetSpeed(door.driver.SpeedCode, baud);
}

void DropDtr(Door& door) {
  // A run the board has ended drops no line and dials nothing more: asked on both sides.
  CheckStopSignal(door);
  if (door.driver.PortOpen) door.port().SetDtr(false);
  PauseSeconds(door.clock(), 1);
  if (door.driver.PortOpen) door.port().SetDtr(true);
  PauseSeconds(door.clock(), 1);
  CheckStopSignal(door);
}

void PurgeInput(Door& door) {
  if (door.driver.PortOpen) door.port().PurgeInput();
}

void WaitSendDone(Door& door) {
  if (!door.driver.PortOpen) return;
  StallWatch watch(door);
  size_t queued = SIZE_MAX;
  for (;;) {
    const PortStatus status = door.port().Status();
    if (status.OutputEmpty) return;
    if (status.OutputQueued != queued) {
      if (queued != SIZE_MAX) watch.Progress();
      queued = status.OutputQueued;
    }
    watch.Check();
    WaitPass(door, watch.DeadlineUs());
  }
}

void CheckCarrier(Door& door) {
  if (!door.Remote() || !door.driver.PortOpen) return;
  if (door.port().Status().Carrier) return;
  CarrierLost();
}

void FossilClose(Door& door) {
  if (!door.driver.PortOpen) return;
  door.port().Deinitialise();
  door.driver.PortOpen = false;
}

void CarrierLost(const Text& why) {
  Ending e(EndingKind::kCarrierLost);
  e.LocalText = "Carrier Lost... Aborting.";
  if (!why.empty()) e.LocalText = Text(kCRLF) + why + kCRLF + e.LocalText;
  e.Entries = {{'!', " - LOST CARRIER  - ", true}};
  e.Line = LineOnExit::kDropDtr;  // the modem is hung up even though the carrier is already gone
  throw e;
}

void CheckStopSignal(Door& door) {
  // Once an outcome has its log entry the run is ending anyway: the signal changes nothing.
  if (!door.platform.StopSignal || door.driver.Stopping || door.log.EntriesWritten > 0) return;
  const char* name = door.platform.StopSignal();
  if (name == nullptr) return;
  door.driver.Stopping = true;
  Ending e(EndingKind::kStopSignal);
  e.Notice = Text(kCRLF) + "Terminated by signal " + name + "... Aborting." + kCRLF;
  e.Entries = AbortEntries(Text("Terminated by signal ") + name);
  throw e;
}

StallWatch::StallWatch(Door& door) : door_(door), since_us_(door.clock().MonotonicUs()) {}

void StallWatch::Progress() {
  since_us_ = door_.clock().MonotonicUs();
}

void StallWatch::Check() {
  if (door_.clock().MonotonicUs() - since_us_ >= kStallLimitUs) CarrierLost();
}

}  // namespace rv
