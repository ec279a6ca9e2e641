// SPDX-License-Identifier: MIT
#include "sfx/self_image.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "zip/format/le.h"

namespace tarvex::sfx {

namespace {

// Reads up to count bytes at offset; the result is shorter at the end of file.
std::vector<uint8_t> ReadRange(const std::string& path, int64_t offset, size_t count) {
  // The buffer is sized up front and then shrunk to what was actually read. A failed seek gives an
  // empty result, which every caller rejects by comparing sizes.
  std::vector<uint8_t> data(count);
  std::ifstream in(path, std::ios::binary);
  if (!in.seekg(offset)) return {};
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(count));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// The low 32 bits are at p and the high 32 bits at p + 4.
uint64_t GetU64(const uint8_t* p) {
  return GetU32(p) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}

// Field offsets of the two ELF classes that matter here.
struct ElfLayout {
  size_t phoff, shoff, phentsize, phnum, shentsize, shnum;  // in the file header
  size_t pOffset, pFilesz;                                  // in a program header
  bool wide;                                                // 64-bit fields
};
// These are standard ELF offsets. Program header fields are 4 bytes wide in 32-bit files and 8
// bytes wide in 64-bit files, and Field reads them to match.
constexpr ElfLayout kElf32{28, 32, 42, 44, 46, 48, 4, 16, false};
constexpr ElfLayout kElf64{32, 40, 54, 56, 58, 60, 8, 32, true};
// A 64-bit ELF header is 64 bytes and a 32-bit one is 52; ElfImageEnd checks the size for each
// class.
constexpr size_t kElfHeaderMax = 64;

uint64_t Field(const uint8_t* p, bool wide) {
  return wide ? GetU64(p) : GetU32(p);
}

// Returns the furthest end of any segment in the file, or 0 when the table cannot be read whole or
// its entries are too short to hold p_filesz. For example, a 64-bit entry must be at least 32 + 8
// bytes.
int64_t SegmentsEnd(const std::string& path, const ElfLayout& l, const uint8_t* h) {
  const uint64_t phoff = Field(h + l.phoff, l.wide);
  const size_t phentsize = GetU16(h + l.phentsize), phnum = GetU16(h + l.phnum);
  if (phentsize < l.pFilesz + (l.wide ? 8 : 4)) return 0;
  // The whole table is read in one go. With phnum 0 the table is empty, the size check passes, and
  // the result is 0.
  std::vector<uint8_t> table = ReadRange(path, static_cast<int64_t>(phoff), phentsize * phnum);
  if (table.size() != phentsize * phnum) return 0;
  uint64_t end = 0;
  for (size_t i = 0; i < phnum; ++i) {
    const uint8_t* ph = table.data() + i * phentsize;
    // Segments are not assumed to be in file order, so the largest offset + size wins.
    end = std::max(end, Field(ph + l.pOffset, l.wide) + Field(ph + l.pFilesz, l.wide));
  }
  return static_cast<int64_t>(end);
}

}  // namespace

int64_t ElfImageEnd(const std::string& path) {
  std::vector<uint8_t> h = ReadRange(path, 0, kElfHeaderMax);
  // Checks the ELF magic and the little-endian data byte. It needs at least the 52 bytes of a
  // 32-bit header before the class is known.
  if (h.size() < 52 || h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[5] != 1)
    return 0;
  if (h[4] != 1 && h[4] != 2) return 0;
  // A 64-bit header needs all 64 bytes.
  if (h[4] == 2 && h.size() < 64) return 0;
  const ElfLayout& l = h[4] == 2 ? kElf64 : kElf32;
  // For example, e_shoff 10000 with 30 entries of 64 bytes ends at 11920. A stripped table (offset
  // 0, count 0) gives 0, and then the segments decide.
  const uint64_t shEnd =
      Field(&h[l.shoff], l.wide) + uint64_t{GetU16(&h[l.shentsize])} * GetU16(&h[l.shnum]);
  return std::max(static_cast<int64_t>(shEnd), SegmentsEnd(path, l, h.data()));
}

bool ReadBlockAt(const std::string& path, int64_t start, TSFXOptions& options) {
  // 0 is what ElfImageEnd returns for a file that is not ELF, so there is no stub end to read at.
  if (start <= 0) return false;
  std::vector<uint8_t> head = ReadRange(path, start, kSfxHeaderSize);
  // Only the fixed header is read first, to learn the block's full length before reading all of
  // it.
  if (head.size() != kSfxHeaderSize || head[0] != 'M' || head[1] != 'P' || head[2] != 'U')
    return false;
  // The full length is the fixed header and trailer plus the variable lengths recorded in the
  // header.
  const size_t total =
      kSfxHeaderSize + kSfxTrailerSize + head[4] + head[5] + head[6] + GetU16(&head[7]) + head[9];
  std::vector<uint8_t> block = ReadRange(path, start, total);
  size_t blockStart = 0;
  // blockStart must stay 0 so that the block the parser accepts is the one at start, not one found
  // further into the bytes.
  return block.size() == total && ParseConfigBlock(block.data(), total, options, blockStart) &&
         blockStart == 0;
}

// An end this small cannot have a whole header and trailer before it.
bool ReadBlockEndingAt(const std::string& path, int64_t end, TSFXOptions& options) {
  if (end < static_cast<int64_t>(kSfxHeaderSize + kSfxTrailerSize)) return false;
  // Reads at most kSfxMaxBlockSize bytes ending at end, clamped at the file's start, and lets the
  // parser locate the block inside them. With end 300, from is 0 and 300 bytes are read.
  const int64_t from = std::max<int64_t>(0, end - static_cast<int64_t>(kSfxMaxBlockSize));
  std::vector<uint8_t> data = ReadRange(path, from, static_cast<size_t>(end - from));
  size_t blockStart = 0;
  return static_cast<int64_t>(data.size()) == end - from &&
         ParseConfigBlock(data.data(), data.size(), options, blockStart);
}

}  // namespace tarvex::sfx
