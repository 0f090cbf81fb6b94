// Marks a routine that its subsystem has not built yet: calling it is a loud failure, never a
// silent success. The owning subsystem deletes its placeholders as it builds the routines.
#pragma once

#include <stdexcept>

#define RV_NOT_BUILT(name) throw std::logic_error("not built yet: " name)
