// SPDX-License-Identifier: MIT
// The memory of a PPMd model: one block of the size the stream's header
// names, carved into 12-byte units by a small suballocator.
//
// The block holds two areas that grow towards each other. From its bottom
// the text area receives the bytes coded so far (contexts that have no
// children yet point into it). Above it the units area holds contexts (one
// unit each) and the arrays of their symbol states (two states per unit).
// Units come from the gap between loUnit (growing up, state arrays) and
// hiUnit (growing down, contexts), then from free lists by size class, and
// at last from the top of the text area (unitsStart moves down). Blocks of
// 1..128 units fall into 38 size classes; a larger free block is cut into
// class sizes. When a request finds nothing, free neighbours are glued
// together (at most once per 8192 failed requests from the text area) and
// the request retries. A request that still fails tells the model to
// restore itself (restart or cut off its oldest branches).
//
// The exact order in which blocks are handed out, split and glued decides
// when memory runs out, and so the point where the model restores itself:
// encoder and decoder must agree byte for byte, so this allocator follows
// the order that existing PPMd streams were made with.
//
// Every reference is a 32-bit offset into the block (0 = none), and every
// access goes through TPpmdArena, which checks it against the block's end:
// a fault in the model becomes TPpmdModelFault, never a stray access.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace tarvex {

// A reference of the model points outside its block; never thrown for a
// consistent model, the coders report it as damage.
struct TPpmdModelFault {};

constexpr uint32_t kPpmdUnitSize = 12;
constexpr unsigned kPpmdNumIndexes = 38;  // size classes of 1..128 units
constexpr unsigned kPpmdMaxUnits = 128;

// The block, with bounds-checked little-endian access.
class TPpmdArena {
 public:
  // Allocates bytes (no more than the caller allowed); false when the
  // system refuses. The contents are left uninitialised but for the first
  // unit, which no reference ever reaches but a root's missing suffix.
  bool Allocate(uint32_t bytes);
  uint32_t Bytes() const { return bytes_; }

  uint8_t Get8(uint32_t at) const {
    Check(at, 1);
    return data_[at];
  }
  void Set8(uint32_t at, uint8_t v) {
    Check(at, 1);
    data_[at] = v;
  }
  uint16_t Get16(uint32_t at) const {
    Check(at, 2);
    return static_cast<uint16_t>(data_[at] | (data_[at + 1] << 8));
  }
  void Set16(uint32_t at, uint16_t v) {
    Check(at, 2);
    data_[at] = static_cast<uint8_t>(v);
    data_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  uint32_t Get32(uint32_t at) const {
    Check(at, 4);
    uint32_t v;
    std::memcpy(&v, data_.get() + at, 4);
    return v;
  }
  void Set32(uint32_t at, uint32_t v) {
    Check(at, 4);
    std::memcpy(data_.get() + at, &v, 4);
  }
  // Copies units (12 bytes each); the ranges may not overlap.
  void CopyUnits(uint32_t dst, uint32_t src, unsigned units) {
    uint32_t n = units * kPpmdUnitSize;
    Check(dst, n);
    Check(src, n);
    std::memmove(data_.get() + dst, data_.get() + src, n);
  }
  void Copy(uint32_t dst, uint32_t src, uint32_t n) {
    Check(dst, n);
    Check(src, n);
    std::memmove(data_.get() + dst, data_.get() + src, n);
  }

 private:
  void Check(uint32_t at, uint32_t n) const {
    if (at > bytes_ || bytes_ - at < n) throw TPpmdModelFault{};
  }
  std::unique_ptr<uint8_t[]> data_;
  uint32_t bytes_ = 0;
};

// The suballocator. Its fields are the model's too: the model writes text
// at `text` and compares references against `unitsStart` to tell a context
// from a position in the text.
class TPpmdHeap {
 public:
  TPpmdHeap();

  // Allocates a block for size bytes of model (the header's memory size).
  bool Allocate(uint32_t size);
  // Empties the block: no free blocks, empty text, all units unused.
  void Restart();

  // Units in size class i, and the class that holds nu units (1..128).
  unsigned I2U(unsigned indx) const { return indx2Units_[indx]; }
  unsigned U2I(unsigned nu) const;

  // A block of class indx, or 0 when memory is exhausted.
  uint32_t AllocUnits(unsigned indx);
  uint32_t AllocUnitsRare(unsigned indx);
  // One unit for a context, taken from the top of the gap first.
  uint32_t AllocContext();
  // Puts a block of class indx on its free list.
  void InsertNode(uint32_t node, unsigned indx);
  uint32_t RemoveNode(unsigned indx);
  // Shrinks a block of oldNU units to newNU, moving it when a block of the
  // smaller class is free.
  uint32_t ShrinkUnits(uint32_t oldPtr, unsigned oldNU, unsigned newNU);
  // Frees the unit at ptr; a unit at the foot of the units area widens the
  // text area instead.
  void SpecialFreeUnit(uint32_t ptr);
  // Moves a block at the foot of the units area to a free block higher up,
  // so that the text area can grow.
  uint32_t MoveUnitsUp(uint32_t oldPtr, unsigned nu);
  // Gives free blocks at the foot of the units area back to the text area.
  void ExpandTextArea();
  // Bytes in use by units and text.
  uint32_t UsedMemory() const;

  TPpmdArena mem;
  uint32_t size = 0;         // bytes of model memory
  uint32_t alignOffset = 0;  // the model starts here in the block
  uint32_t text = 0;         // next free byte of the text area
  uint32_t unitsStart = 0;   // foot of the units area
  uint32_t loUnit = 0;       // the gap between loUnit and hiUnit is unused
  uint32_t hiUnit = 0;
  uint32_t glueCount = 0;  // failed requests left before the next glue
  uint32_t freeList[kPpmdNumIndexes] = {};
  uint32_t stamps[kPpmdNumIndexes] = {};  // blocks on each free list

 private:
  void SplitBlock(uint32_t ptr, unsigned oldIndx, unsigned newIndx);
  void GlueFreeBlocks();
  void InsertPieces(uint32_t node, unsigned nu);

  // Free blocks carry a node: a stamp (all ones while free), the next free
  // block of the list, and the block's size in units.
  uint32_t NodeStamp(uint32_t n) const { return mem.Get32(n); }
  uint32_t NodeNext(uint32_t n) const { return mem.Get32(n + 4); }
  uint32_t NodeUnits(uint32_t n) const { return mem.Get32(n + 8); }

  uint8_t indx2Units_[kPpmdNumIndexes];
  uint8_t units2Indx_[kPpmdMaxUnits];
};

}  // namespace tarvex
