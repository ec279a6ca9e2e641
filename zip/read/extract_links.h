// SPDX-License-Identifier: MIT
// Link entries on extraction. A link entry (made on Unix, mode S_IFLNK, the
// target as its data) becomes a symbolic link only when the target, read
// from the link's own place, stays inside the destination: a link to
// "/etc/passwd" or "../../x" would let a later write, by this run or by
// whoever uses the tree, land outside it. The check is on the text of the
// target: it must not be absolute, its ".." components may only come first
// (they then climb real directories from the link's place, never past the
// destination), and no component it goes down through may be a link that
// was there before the run (the links this run makes have passed the same
// check). Directories below the destination are never links: extraction
// opens them refusing links (platform/beneath.h).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "zip/format/zip_records.h"

namespace tarvex {

// Made on a Unix host with a file type of symbolic link.
bool IsLinkEntry(const TZipHeaderInfo& entry);

// linkDir: the directory of the link relative to root ("" or "a/b/").
// madeLinks: the links this run created, as paths relative to root.
bool LinkTargetStaysInside(const std::string& root, const std::string& linkDir,
                           const std::string& target, const std::set<std::string>& madeLinks);

// Replaces whatever file or link is at name in the open directory dirFd by
// a link to target, stamped with the time seconds; false (with errno kept)
// when it cannot be made. A directory there is never removed.
bool MakeSymlinkAt(int dirFd, const std::string& name, const std::string& target, int64_t seconds);

}  // namespace tarvex
