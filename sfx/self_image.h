// SPDX-License-Identifier: MIT
// Where the stub's own bytes end and the configuration block begins.
//
// A self-extracting archive is stub + configuration block + zip archive. The
// block is found two ways, the first that yields a well-formed block wins:
//
// 1. From the stub's ELF headers. A linked ELF file ends with its section
//    header table (or, when that was removed, with its last loaded segment),
//    so the largest of e_shoff + e_shnum * e_shentsize and p_offset + p_filesz
//    is the stub's length, and the block starts right there. This works
//    even when the archive's offsets do not count the prefix.
// 2. From the archive. The first local header the central directory points
//    to is where the block ends; its last two bytes hold its length. This
//    covers a stub whose tail was altered after linking (a signature or note
//    appended to it).
#pragma once

#include <cstdint>
#include <string>

#include "zip/format/sfx_config.h"

namespace tarvex::sfx {

// Length of the ELF image at the start of the file, or 0 when the file does
// not start with a well-formed ELF header.
int64_t ElfImageEnd(const std::string& path);

// The block that starts at `start`; false when no well-formed block does.
bool ReadBlockAt(const std::string& path, int64_t start, TSFXOptions& options);
// The block that ends at `end`; false when no well-formed block does.
bool ReadBlockEndingAt(const std::string& path, int64_t end, TSFXOptions& options);

}  // namespace tarvex::sfx
