// Number screening: duplicates, barred numbers, long distance, and the number to dial.
#pragma once

namespace rv {
struct Door;

void ScreenNumber(Door& door);  // goes on into CallBackAndVerify or ends the run
void CheckDuplicateNumber(Door& door);
void CheckBadNumber(Door& door);
void AskLongDistance(Door& door);
void BuildDialNumber(Door& door);
void ApplyLongDistanceWindow(Door& door);
}  // namespace rv
