// The phone-number database: 60-byte records of the numbers the door has validated.
#pragma once

namespace rv {
struct Door;

// Adds PhoneLogRecord at the end of the database (a validated remote caller only), then
// closes the file. Does nothing without USERDIR.
void AppendPhoneLogRecord(Door& door);
}  // namespace rv
