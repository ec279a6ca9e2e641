// SPDX-License-Identifier: MIT
// Overwriting a file with another's bytes where it is, for the one rewrite
// that cannot rename a new file into place: an archive whose folder admits
// no new file. Such an overwrite has no atomic step, so the caller keeps
// the complete new file until this has read the result back and found it
// equal; and it first makes room for the new size, so that a full disk
// fails the run before a single byte of the old file has changed.
#pragma once

#include <string>

namespace tarvex {

struct TInPlaceResult {
  bool ok = false;
  bool started = false;  // target's bytes were being overwritten: it may be damaged
  int error = 0;         // errno of the failure
  std::string step;      // what failed, in words ("writing", "reading back", ...)
};

// Overwrites target with the bytes of source (same inode, so the target
// keeps its owner, mode and links), flushes it to the disk and compares it
// with source.
TInPlaceResult OverwriteInPlace(const std::string& source, const std::string& target);

}  // namespace tarvex
