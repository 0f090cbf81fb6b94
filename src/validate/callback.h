// The callback itself, the password test and the verdict.
#pragma once

namespace rv {
struct Door;

[[noreturn]] void CallBackAndVerify(Door& door);
void PrepareCallback(Door& door);
void ReleaseLine(Door& door);
void AskPassword(Door& door);
}  // namespace rv
