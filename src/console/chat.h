#pragma once

namespace rv {
struct Door;
void SysopChat(Door& door);
}  // namespace rv
