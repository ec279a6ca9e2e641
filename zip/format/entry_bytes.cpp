// SPDX-License-Identifier: MIT
#include "zip/format/entry_bytes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#include "zip/format/zip_errors.h"

namespace tarvex {

// The copy is always a block of this holder's own, even when other's block lives in a store;
// Assign builds it before the old block goes.
TEntryBytes& TEntryBytes::operator=(const TEntryBytes& other) {
  if (this != &other) Assign(other.Parts());
  return *this;
}

// A block in a store stays there: the new holder gets a copy of its own, so
// that it may outlive the store.
TEntryBytes::TEntryBytes(TEntryBytes&& other) noexcept {
  *this = std::move(other);
}

// A block in a store is copied, and other keeps reading it there; a heap block changes hands by
// pointer, leaving other empty.
TEntryBytes& TEntryBytes::operator=(TEntryBytes&& other) noexcept {
  if (this == &other) return *this;
  if (other.block_ && other.block_->placed) {
    Assign(other.Parts());  // a heap failure here ends the program, as for any move
    return *this;
  }
  // This holder's old block goes first, since ownership of other's block is taken whole.
  Release();
  block_ = other.block_;
  other.block_ = nullptr;
  return *this;
}

// A placed block belongs to its store, so only the pointer is dropped.
void TEntryBytes::Release() {
  if (block_ && !block_->placed) ::operator delete(block_);
  block_ = nullptr;
}

// The name is the directory part followed by the file part, so for "docs/" plus "a.txt" (nameSize
// 10, directorySize 5) this is View(5, 5).
std::string_view TEntryBytes::File() const {
  return block_ ? View(block_->directorySize, block_->nameSize - block_->directorySize)
                : std::string_view();
}

std::string_view TEntryBytes::CentralExtra() const {
  return block_ ? View(block_->nameSize, block_->centralExtraSize) : std::string_view();
}

std::string_view TEntryBytes::LocalExtra() const {
  // The sum is taken in size_t, so a 32-bit name size and the 16-bit sizes cannot wrap.
  return block_ ? View(size_t{block_->nameSize} + block_->centralExtraSize, block_->localExtraSize)
                : std::string_view();
}

std::string_view TEntryBytes::Comment() const {
  if (!block_) return {};
  return View(size_t{block_->nameSize} + block_->centralExtraSize + block_->localExtraSize,
              block_->commentSize);
}

// The comment is set only when the header says there is one, so a present but empty comment
// survives the copy.
TEntryBytes::TParts TEntryBytes::Parts() const {
  TParts parts{Directory(), File(), CentralExtra(), LocalExtra(), std::nullopt};
  if (HasComment()) parts.comment = Comment();
  return parts;
}

size_t TEntryBytes::BlockSize() const {
  if (!block_) return 0;
  return sizeof(THeader) + block_->nameSize + block_->centralExtraSize + block_->localExtraSize +
         block_->commentSize;
}

// The header goes along, and placed is set only on the new copy, so Release still frees an old
// heap block.
void TEntryBytes::MoveBlockTo(void* place) {
  if (!block_) return;
  std::memcpy(place, block_, BlockSize());
  Release();
  block_ = static_cast<THeader*>(place);
  block_->placed = 1;
}

// Empty parts are skipped because their data pointer may be null.
static void Append(char*& at, std::string_view part) {
  if (!part.empty()) std::memcpy(at, part.data(), part.size());
  at += part.size();
}

size_t TEntryBytes::CheckedSize(const TParts& p) {
  constexpr size_t kMax16 = std::numeric_limits<uint16_t>::max();
  if (p.centralExtra.size() > kMax16 || p.localExtra.size() > kMax16)
    throw EBadZipFile("An extra field of more than 65,535 bytes cannot be stored");
  const size_t name = p.directory.size() + p.file.size();
  // The name is capped so that it and three 16-bit sizes still fit a 32-bit total.
  if (name > std::numeric_limits<uint32_t>::max() - kMax16 * 3)
    throw EBadZipFile("The name is too long to be stored");
  return BlockSizeOf(p);
}

size_t TEntryBytes::BlockSizeOf(const TParts& p) {
  const size_t name = p.directory.size() + p.file.size();
  // A present but empty comment still needs a block, of 16 bytes, to keep hasComment.
  if (name == 0 && p.centralExtra.empty() && p.localExtra.empty() && !p.comment) return 0;
  // The comment is cut to 65,535 bytes, as in Fill.
  const size_t comment = std::min(p.comment.value_or(std::string_view()).size(),
                                  size_t{std::numeric_limits<uint16_t>::max()});
  return sizeof(THeader) + name + p.centralExtra.size() + p.localExtra.size() + comment;
}

// The parts go in behind the header; the caller has checked their sizes.
void TEntryBytes::Fill(THeader* block, const TParts& p) {
  const std::string_view comment =
      p.comment.value_or(std::string_view()).substr(0, std::numeric_limits<uint16_t>::max());
  *block = THeader{static_cast<uint32_t>(p.directory.size() + p.file.size()),
                   static_cast<uint32_t>(p.directory.size()),
                   static_cast<uint16_t>(p.centralExtra.size()),
                   static_cast<uint16_t>(p.localExtra.size()),
                   static_cast<uint16_t>(comment.size()),
                   static_cast<uint8_t>(p.comment ? 1 : 0),
                   0};
  // The parts start right behind the 16-byte header.
  char* at = reinterpret_cast<char*>(block + 1);
  Append(at, p.directory);
  Append(at, p.file);
  Append(at, p.centralExtra);
  Append(at, p.localExtra);
  Append(at, comment);
}

// Parts may lie in the old block, which is released only after the new one is filled; a throw
// leaves the old block in place.
void TEntryBytes::Assign(const TParts& p) {
  THeader* fresh = nullptr;
  if (const size_t size = CheckedSize(p)) {
    fresh = static_cast<THeader*>(::operator new(size));
    Fill(fresh, p);
  }
  Release();
  block_ = fresh;
}

// A part inside the current block would be overwritten while Fill copies it; std::less compares
// pointers into unrelated memory.
bool TEntryBytes::CanRefill(const TParts& p, size_t size) const {
  if (!block_ || block_->placed || size == 0 || BlockSize() < size) return false;
  const auto* start = reinterpret_cast<const char*>(block_);
  const char* end = start + BlockSize();
  auto inside = [start, end](std::string_view part) {
    return !part.empty() && !std::less<>()(part.data(), start) && std::less<>()(part.data(), end);
  };
  return !inside(p.directory) && !inside(p.file) && !inside(p.centralExtra) &&
         !inside(p.localExtra) && !(p.comment && inside(*p.comment));
}

void TEntryBytes::Refill(const TParts& p) {
  // CheckedSize throws before the block is touched.
  if (CanRefill(p, CheckedSize(p)))
    Fill(block_, p);
  else
    Assign(p);
}

void TEntryBytes::RefillFrom(const TEntryBytes& other) {
  if (this == &other) return;
  const size_t size = other.BlockSize();
  if (size != 0 && block_ && !block_->placed && BlockSize() >= size) {
    std::memcpy(block_, other.block_, size);  // two holders never share a block
    // Other's block may lie in a store, but this copy is the holder's own.
    block_->placed = 0;
    return;
  }
  Assign(other.Parts());
}

// When the parts need no block, place stays unused and the holder ends with none.
void TEntryBytes::AssignAt(const TParts& p, void* place) {
  THeader* fresh = nullptr;
  if (CheckedSize(p) != 0) {
    fresh = static_cast<THeader*>(place);
    Fill(fresh, p);
    // Marked placed, so Release never frees memory that belongs to the owner of place.
    fresh->placed = 1;
  }
  Release();
  block_ = fresh;
}

}  // namespace tarvex
