// What the synchronisation and thread services share inside the kernel.
#pragma once

#include "kernel/handles.h"

namespace qv {

// Marks every mutex the given thread still owns as abandoned and wakes their waiters; called
// when a thread ends.
void abandonOwnedMutexes(DWORD threadId);

}  // namespace qv
