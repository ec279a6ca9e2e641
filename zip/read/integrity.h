// SPDX-License-Identifier: MIT
// Checks that the parts of an archive agree with each other: the local
// header of an entry with its central record. A reader that trusts the
// central directory alone takes damaged or hostile archives for good ones.
#pragma once

#include <cstdint>
#include <string>

#include "base/stream.h"
#include "zip/format/zip_records.h"

namespace tarvex {

// The stored name of an entry as it is shown in messages ('/' between levels).
std::string ShownName(const TZipHeaderInfo& e);

// Reads the local header of e and returns the offset of its data; -1 with
// problem set when no local header is there or when it disagrees with the
// central record (name, method, known sizes, a well-formed extra field).
// With centralHere the central record lies in s too, and the two name
// fields are compared byte for byte; otherwise the decoded names are, read
// with charset, the reader's legacy code page.
// extra receives the header's extra field.
int64_t VerifyLocalHeader(TStream& s, const TZipHeaderInfo& e, bool centralHere, std::string& extra,
                          std::string& problem, const std::string& charset = {});

}  // namespace tarvex
