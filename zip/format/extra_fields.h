// SPDX-License-Identifier: MIT
// The extra-field blocks that carry names and times. An extra field is a run
// of blocks, each a 16-bit id, a 16-bit data size and the data; a block whose
// size runs past the field ends the walk (what follows it cannot be trusted).
//
// Names: the Info-ZIP Unicode Path block (0x7075) holds a UTF-8 name beside a
// legacy-encoded header name, with the CRC-32 of the header name it was made
// for; a tool that renamed the entry without updating the block leaves a
// stale CRC, and the block is then ignored.
//
// Times: the DOS time in the header has 2-second steps and no time zone. The
// extended timestamp (0x5455, "UT"), NTFS times (0x000A), the old Info-ZIP
// Unix block (0x5855, "UX") and PKWARE's Unix block (0x000D) carry UTC
// seconds; they are preferred in that order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

constexpr uint16_t kExtraNtfs = 0x000A;
constexpr uint16_t kExtraPkwareUnix = 0x000D;
constexpr uint16_t kExtraUnicodeComment = 0x6375;
constexpr uint16_t kExtraUnicodePath = 0x7075;
constexpr uint16_t kExtraTimestamp = 0x5455;
constexpr uint16_t kExtraInfoZipUnixOld = 0x5855;

// The data of the first block with the id; nothing when there is none.
std::optional<std::string_view> FindExtraBlock(std::string_view extra, uint16_t id);

// The UTF-8 text of a Unicode Path (0x7075) or Unicode Comment (0x6375) block
// made for exactly these header bytes; nothing when the block is missing,
// stale, of an unknown version or not valid UTF-8.
std::optional<std::string> UnicodeExtraText(std::string_view extra, uint16_t id,
                                            const std::string& headerBytes);

// The modification time (seconds since 1970, UTC) from the first of 0x5455,
// 0x000A, 0x5855 and 0x000D that holds one. The entry's DOS time (0: none)
// tells a negative 32-bit time from one after January 2038 written unsigned.
std::optional<int64_t> ExtraModTime(std::string_view extra, uint32_t dosDateTime = 0);

// A 0x5455 block with only the modification time, as it goes into both the
// local and the central header; times after January 2038 are written
// unsigned; empty when the time fits neither reading of the 32-bit field.
std::string TimestampExtra(int64_t modTime);

}  // namespace tarvex
