// SPDX-License-Identifier: MIT
// The PPMd suballocator (see ppmd_alloc.h for the layout of the block).
#include "zip/codec/ppmd_alloc.h"

#include <new>

namespace tarvex {
namespace {

constexpr uint32_t kEmptyNode = 0xFFFFFFFF;

// Size classes: 1, 2, 3, 4 units, then steps of 2, 3 and 4 units up to 128.
// Neighbouring classes differ by at most 4 units, so the remainder of a
// split always fits one of the first three classes (SplitBlock).
constexpr unsigned kClassStep(unsigned i) {
  return i >= 12 ? 4 : (i >> 2) + 1;
}
constexpr unsigned LastClassUnits() {
  unsigned k = 0;
  for (unsigned i = 0; i < kPpmdNumIndexes; i++) k += kClassStep(i);
  return k;
}
static_assert(LastClassUnits() == kPpmdMaxUnits, "38 classes cover 1..128 units");

}  // namespace

bool TPpmdArena::Allocate(uint32_t bytes) {
  data_.reset(new (std::nothrow) uint8_t[bytes]);
  if (!data_) {
    bytes_ = 0;
    return false;
  }
  bytes_ = bytes;
  std::memset(data_.get(), 0, bytes < 16 ? bytes : 16);
  return true;
}

TPpmdHeap::TPpmdHeap() {
  unsigned k = 0;
  for (unsigned i = 0; i < kPpmdNumIndexes; i++) {
    for (unsigned step = kClassStep(i); step != 0; --step)
      units2Indx_[k++] = static_cast<uint8_t>(i);
    indx2Units_[i] = static_cast<uint8_t>(k);
  }
}

unsigned TPpmdHeap::U2I(unsigned nu) const {
  if (nu == 0 || nu > kPpmdMaxUnits) throw TPpmdModelFault{};
  return units2Indx_[nu - 1];
}

bool TPpmdHeap::Allocate(uint32_t bytes) {
  // The model starts 1..4 bytes into the block so that no reference is 0.
  alignOffset = 4 - (bytes & 3);
  if (!mem.Allocate(alignOffset + bytes)) return false;
  size = bytes;
  return true;
}

void TPpmdHeap::Restart() {
  for (unsigned i = 0; i < kPpmdNumIndexes; i++) freeList[i] = stamps[i] = 0;
  text = alignOffset;
  hiUnit = text + size;
  // An eighth of the memory for text, the rest for units.
  loUnit = unitsStart = hiUnit - size / 8 / kPpmdUnitSize * 7 * kPpmdUnitSize;
  glueCount = 0;
}

void TPpmdHeap::InsertNode(uint32_t node, unsigned indx) {
  mem.Set32(node, kEmptyNode);
  mem.Set32(node + 4, freeList[indx]);
  mem.Set32(node + 8, I2U(indx));
  freeList[indx] = node;
  stamps[indx]++;
}

uint32_t TPpmdHeap::RemoveNode(unsigned indx) {
  uint32_t node = freeList[indx];
  freeList[indx] = NodeNext(node);
  stamps[indx]--;
  return node;
}

void TPpmdHeap::SplitBlock(uint32_t ptr, unsigned oldIndx, unsigned newIndx) {
  unsigned nu = I2U(oldIndx) - I2U(newIndx);
  ptr += I2U(newIndx) * kPpmdUnitSize;
  unsigned i = U2I(nu);
  if (I2U(i) != nu) {
    unsigned k = I2U(--i);
    InsertNode(ptr + k * kPpmdUnitSize, nu - k - 1);
  }
  InsertNode(ptr, i);
}

// Cuts a free run of nu units into class-sized blocks.
void TPpmdHeap::InsertPieces(uint32_t node, unsigned nu) {
  for (; nu > kPpmdMaxUnits; nu -= kPpmdMaxUnits, node += kPpmdMaxUnits * kPpmdUnitSize)
    InsertNode(node, kPpmdNumIndexes - 1);
  unsigned i = U2I(nu);
  if (I2U(i) != nu) {
    unsigned k = I2U(--i);
    InsertNode(node + k * kPpmdUnitSize, nu - k - 1);
  }
  InsertNode(node, i);
}

// Joins every free block with the free blocks that follow it in memory and
// sorts the results into the free lists again. The root context always
// occupies the top unit, so a run of free blocks ends below it; the gap
// between loUnit and hiUnit is marked as not free for the same purpose.
void TPpmdHeap::GlueFreeBlocks() {
  glueCount = 1 << 13;
  for (unsigned i = 0; i < kPpmdNumIndexes; i++) stamps[i] = 0;
  if (loUnit != hiUnit) mem.Set32(loUnit, 0);

  // One list of every free block, in the order of the lists by class.
  uint32_t head = 0;
  uint32_t prev = 0;  // the last block put on the list; 0 while it is empty
  for (unsigned i = 0; i < kPpmdNumIndexes; i++) {
    uint32_t next = freeList[i];
    freeList[i] = 0;
    while (next != 0) {
      uint32_t node = next;
      if (NodeUnits(node) != 0) {
        if (prev == 0)
          head = node;
        else
          mem.Set32(prev + 4, node);
        prev = node;
        for (;;) {
          uint32_t node2 = node + NodeUnits(node) * kPpmdUnitSize;
          if (NodeStamp(node2) != kEmptyNode) break;
          mem.Set32(node + 8, NodeUnits(node) + NodeUnits(node2));
          mem.Set32(node2 + 8, 0);
        }
      }
      next = NodeNext(node);
    }
  }
  if (prev != 0) mem.Set32(prev + 4, 0);

  while (head != 0) {
    uint32_t node = head;
    head = NodeNext(node);
    unsigned nu = NodeUnits(node);
    if (nu != 0) InsertPieces(node, nu);
  }
}

uint32_t TPpmdHeap::AllocUnitsRare(unsigned indx) {
  if (glueCount == 0) {
    GlueFreeBlocks();
    if (freeList[indx] != 0) return RemoveNode(indx);
  }
  unsigned i = indx;
  do {
    if (++i == kPpmdNumIndexes) {
      uint32_t numBytes = I2U(indx) * kPpmdUnitSize;
      glueCount--;
      if (unitsStart - text > numBytes) return unitsStart -= numBytes;
      return 0;
    }
  } while (freeList[i] == 0);
  uint32_t block = RemoveNode(i);
  SplitBlock(block, i, indx);
  return block;
}

uint32_t TPpmdHeap::AllocUnits(unsigned indx) {
  if (freeList[indx] != 0) return RemoveNode(indx);
  uint32_t numBytes = I2U(indx) * kPpmdUnitSize;
  if (numBytes <= hiUnit - loUnit) {
    uint32_t block = loUnit;
    loUnit += numBytes;
    return block;
  }
  return AllocUnitsRare(indx);
}

uint32_t TPpmdHeap::AllocContext() {
  if (hiUnit != loUnit) return hiUnit -= kPpmdUnitSize;
  if (freeList[0] != 0) return RemoveNode(0);
  return AllocUnitsRare(0);
}

uint32_t TPpmdHeap::ShrinkUnits(uint32_t oldPtr, unsigned oldNU, unsigned newNU) {
  unsigned i0 = U2I(oldNU);
  unsigned i1 = U2I(newNU);
  if (i0 == i1) return oldPtr;
  if (freeList[i1] != 0) {
    uint32_t block = RemoveNode(i1);
    mem.CopyUnits(block, oldPtr, newNU);
    InsertNode(oldPtr, i0);
    return block;
  }
  SplitBlock(oldPtr, i0, i1);
  return oldPtr;
}

void TPpmdHeap::SpecialFreeUnit(uint32_t ptr) {
  if (ptr != unitsStart)
    InsertNode(ptr, 0);
  else
    unitsStart += kPpmdUnitSize;
}

uint32_t TPpmdHeap::MoveUnitsUp(uint32_t oldPtr, unsigned nu) {
  unsigned indx = U2I(nu);
  if (oldPtr > unitsStart + 16 * 1024 || oldPtr > freeList[indx]) return oldPtr;
  uint32_t block = RemoveNode(indx);
  mem.CopyUnits(block, oldPtr, nu);
  if (oldPtr != unitsStart)
    InsertNode(oldPtr, indx);
  else
    unitsStart += I2U(indx) * kPpmdUnitSize;
  return block;
}

void TPpmdHeap::ExpandTextArea() {
  uint32_t count[kPpmdNumIndexes] = {};
  if (loUnit != hiUnit) mem.Set32(loUnit, 0);
  // Free blocks right at the foot of the units area join the text area;
  // their stamps are cleared so that the lists below can drop them.
  uint32_t node = unitsStart;
  while (NodeStamp(node) == kEmptyNode) {
    unsigned nu = NodeUnits(node);
    mem.Set32(node, 0);
    count[U2I(nu)]++;
    node += nu * kPpmdUnitSize;
  }
  unitsStart = node;

  for (unsigned i = 0; i < kPpmdNumIndexes; i++) {
    uint32_t link = 0;  // the block whose next field points at n; 0: the list head
    while (count[i] != 0) {
      uint32_t n = link == 0 ? freeList[i] : NodeNext(link);
      while (NodeStamp(n) == 0) {
        n = NodeNext(n);
        if (link == 0)
          freeList[i] = n;
        else
          mem.Set32(link + 4, n);
        stamps[i]--;
        if (--count[i] == 0) break;
      }
      link = n;
    }
  }
}

uint32_t TPpmdHeap::UsedMemory() const {
  uint32_t freeUnits = 0;
  for (unsigned i = 0; i < kPpmdNumIndexes; i++) freeUnits += stamps[i] * I2U(i);
  return size - (hiUnit - loUnit) - (unitsStart - text) - freeUnits * kPpmdUnitSize;
}

}  // namespace tarvex
