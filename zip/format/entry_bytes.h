// SPDX-License-Identifier: MIT
// The variable-length parts of an entry, kept in one block: the name
// (directory part, then file part), the central and the local extra field
// and the comment, behind a 16-byte header with their sizes.
//
// An archive of 65,535 entries keeps every entry in memory. Four strings
// took 128 bytes per entry, plus a heap block for each one past 15
// characters (most extra fields are 20 to 30 bytes); the block takes 8
// bytes in the entry and the header, and one allocation.
//
// A block normally belongs to its holder, which frees it. A block placed in
// an entry store (entry_store.h) belongs to the store: its holder only
// reads it, and a change, a copy or a move makes a block of the holder's
// own. Both extra fields are at most 0xFFFF bytes, as the 16-bit length of
// a record says; the name is not limited here (a legacy name decoded to
// UTF-8 can take three bytes for each it had).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace tarvex {

class TEntryBytes {
 public:
  struct TParts {
    std::string_view directory;
    std::string_view file;
    std::string_view centralExtra;
    std::string_view localExtra;
    std::optional<std::string_view> comment;
  };

  TEntryBytes() = default;
  TEntryBytes(const TEntryBytes& other) { Assign(other.Parts()); }
  TEntryBytes& operator=(const TEntryBytes& other);
  TEntryBytes(TEntryBytes&& other) noexcept;
  TEntryBytes& operator=(TEntryBytes&& other) noexcept;
  ~TEntryBytes() { Release(); }

  TParts Parts() const;
  // Builds a new block from the parts (which may lie in the current one)
  // before the current one goes. Throws when an extra field is longer than
  // a record can say.
  void Assign(const TParts& parts);
  // The same with the new block built at place, which has the room
  // BlockSizeOf(parts) says (aligned for 4 bytes) and belongs to whoever
  // owns that memory, as after MoveBlockTo: a record read straight into an
  // entry store makes no heap block first.
  void AssignAt(const TParts& parts, void* place);
  // The same in the holder's own block when it has the room and none of the
  // parts lies in it (else as Assign): for a holder that takes one set of
  // parts after another, such as the copy of each entry an extraction makes
  // in turn. The block keeps its size, so this is not for holders that live
  // long.
  void Refill(const TParts& parts);
  // Refill with the parts of other as they are: one copy of its block.
  void RefillFrom(const TEntryBytes& other);
  // The bytes a block for these parts takes (0: no block is needed).
  static size_t BlockSizeOf(const TParts& parts);

  std::string_view Name() const { return View(0, NameSize()); }
  std::string_view Directory() const { return View(0, block_ ? block_->directorySize : 0); }
  std::string_view File() const;
  std::string_view CentralExtra() const;
  std::string_view LocalExtra() const;
  bool HasComment() const { return block_ && block_->hasComment; }
  std::string_view Comment() const;

  // The bytes a copy of the block takes, and the copy made at the given
  // place (aligned for 4 bytes), which then belongs to whoever owns that
  // memory: the holder only reads it from then on.
  size_t BlockSize() const;
  void MoveBlockTo(void* place);
  // Where a block that lives in a store starts (null when the block is the
  // holder's own, or there is none): a store tells its own blocks by it.
  const void* PlacedBlock() const { return block_ && block_->placed ? block_ : nullptr; }
  // Holders trade blocks: each goes on owning, or only reading, what it gets.
  void Swap(TEntryBytes& other) noexcept { std::swap(block_, other.block_); }

 private:
  struct THeader {
    uint32_t nameSize;
    uint32_t directorySize;
    uint16_t centralExtraSize;
    uint16_t localExtraSize;
    uint16_t commentSize;
    uint8_t hasComment;
    uint8_t placed;  // lives in a store: not freed here
  };
  static_assert(sizeof(THeader) == 16);

  size_t NameSize() const { return block_ ? block_->nameSize : 0; }
  const char* Data() const { return reinterpret_cast<const char*>(block_ + 1); }
  std::string_view View(size_t at, size_t size) const {
    return size == 0 ? std::string_view() : std::string_view(Data() + at, size);
  }
  void Release();
  // Checks the limits of the parts; their block's size.
  static size_t CheckedSize(const TParts& parts);
  static void Fill(THeader* block, const TParts& parts);
  bool CanRefill(const TParts& parts, size_t size) const;

  THeader* block_ = nullptr;  // none: every part empty, no comment
};

}  // namespace tarvex
