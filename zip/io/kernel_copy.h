// SPDX-License-Identifier: MIT
// Copying a range of one archive into another. Rewrites (update, delete)
// copy the kept entries' data unchanged; between two files the kernel does
// that copy with copy_file_range(2), so the bytes never pass through this
// process, and file systems that share extents share them.
#pragma once

#include <cstdint>

#include "zip/io/buffer_stream.h"

namespace tarvex {

// Copies count bytes from source's position to target's position and leaves
// both positioned after the bytes copied. A source that ends early raises the
// same stream error as TStream::CopyFrom; so does a target that runs out of
// room.
void CopyRange(TS_BufferStream& source, TS_BufferStream& target, int64_t count);

}  // namespace tarvex
