// SPDX-License-Identifier: MIT
// Memory services of the system that the engine asks for by name.
#pragma once

#include <cstddef>

namespace tarvex::platform {

// Makes the whole pages inside [start, start + size) present and writable
// in one call, instead of one page fault each as they are first written
// (fresh memory that is about to be filled page after page). Pages only
// partly inside the range are left alone; where the system cannot do this,
// nothing happens and the pages fault in as usual.
void PopulateForWrite(void* start, size_t size);

}  // namespace tarvex::platform
