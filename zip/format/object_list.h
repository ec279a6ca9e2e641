// SPDX-License-Identifier: MIT
// Growable lists of object references, optionally owning them, and the
// sorted variant kept in order by a virtual comparison with a policy for
// equal keys. Items are freed only by FreeAll (also run on destruction) and
// only when the list owns them; Clear, Put and a rejected duplicate never
// free anything.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <typeinfo>
#include <vector>

#include "base/exceptions.h"
#include "base/format.h"

namespace tarvex {

constexpr int kMaxListCapacity = 0x1FFFFFFE;

template <class T>
class TObjectList {
 public:
  explicit TObjectList(bool ownsObjects = true) : OwnsObjects(ownsObjects) {}
  virtual ~TObjectList() {
    FreeAll();
    Clear();
  }
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;

  bool OwnsObjects;

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  T* Get(int index) const {
    if (index < 0 || index >= count_) IndexError(index);
    return items_[static_cast<size_t>(index)];
  }
  T* operator[](int index) const { return Get(index); }
  // The items in list order, without a copy.
  std::span<T* const> Items() const { return {items_.data(), static_cast<size_t>(count_)}; }

  [[noreturn]] virtual void IndexError(int index) const {
    throw EListError(Format("List index out of bounds (%d)", index));
  }
  virtual void Grow() {
    int delta = capacity_ > 8 ? 16 : capacity_ > 4 ? 8 : 4;
    SetCapacity(capacity_ + delta);
  }
  virtual void Put(int index, T* item) {
    if (index < 0 || index >= count_) IndexError(index);
    items_[static_cast<size_t>(index)] = item;
  }
  virtual void FreeItem(T* item) {
    if (OwnsObjects) delete item;
  }
  virtual int Add(T* item) {
    if (count_ == capacity_) Grow();
    items_[static_cast<size_t>(count_)] = item;
    return count_++;
  }
  virtual void Clear() {
    items_.clear();
    items_.shrink_to_fit();
    count_ = capacity_ = 0;
  }
  virtual int IndexOf(const T* item) const {
    for (int i = 0; i < count_; ++i)
      if (items_[static_cast<size_t>(i)] == item) return i;
    return -1;
  }
  virtual void Insert(int index, T* item) {
    if (index < 0 || index > count_) IndexError(index);
    if (count_ == capacity_) Grow();
    // Only the used slots move: the free ones above them hold nothing.
    std::move_backward(items_.begin() + index, items_.begin() + count_,
                       items_.begin() + count_ + 1);
    items_[static_cast<size_t>(index)] = item;
    ++count_;
  }
  T* First() const { return Get(0); }
  T* Last() const { return Get(count_ - 1); }
  // The item before or after the given one (the first or last for none);
  // none past either end.
  T* Step(const T* item, bool forward) const {
    if (!item) return forward ? First() : Last();
    int i = IndexOf(item);
    if (i < 0) throw EListError(Format("tObject %s not in item list", typeid(*item).name()));
    i += forward ? 1 : -1;
    return i >= 0 && i < count_ ? items_[static_cast<size_t>(i)] : nullptr;
  }

  void SetCapacity(int n) {
    if (n == capacity_) return;
    if (n < count_ || n > kMaxListCapacity) IndexError(n);
    items_.resize(static_cast<size_t>(n), nullptr);
    capacity_ = n;
  }
  void SetCount(int n) {
    if (n < 0 || n > kMaxListCapacity) IndexError(n);
    if (n > capacity_) SetCapacity(n);
    for (int i = count_; i < n; ++i) items_[static_cast<size_t>(i)] = nullptr;
    count_ = n;
  }
  void FreeAll() {
    for (int i = 0; i < count_; ++i) FreeItem(items_[static_cast<size_t>(i)]);
    Clear();
  }

 protected:
  // items_ always has capacity_ slots; the first count_ hold items.
  std::vector<T*> items_;
  int count_ = 0;
  int capacity_ = 0;
};

enum TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

template <class T>
class TSortedObjectList : public TObjectList<T> {
  using Base = TObjectList<T>;

 public:
  explicit TSortedObjectList(TDuplicates duplicates, bool ownsObjects = true)
      : Base(ownsObjects), Duplicates(duplicates) {}

  TDuplicates Duplicates;

  virtual const T* KeyOf(const T* item) const { return item; }
  // Negative when key1 sorts before key2.
  virtual int Compare(const T* key1, const T* key2) const = 0;

  // Binary search; under dupAccept the index is before every equal item.
  bool Search(const T* key, int& index) const {
    int lo = 0, hi = this->count_ - 1;
    bool found = false;
    while (lo <= hi) {
      int mid = static_cast<int>((static_cast<unsigned>(lo) + static_cast<unsigned>(hi)) >> 1);
      int c = Compare(KeyOf(this->items_[static_cast<size_t>(mid)]), key);
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        if (c == 0) {
          found = true;
          if (Duplicates != dupAccept) lo = mid;
        }
      }
    }
    index = lo;
    return found;
  }

  void Put(int, T*) override { throw EListError("Cannot <Put> an Object in a sorted list!"); }
  void Insert(int, T* item) override {
    // Items mostly come in order (a directory read in the order of its
    // local headers): one that sorts after the last one goes at the end,
    // where the search would have put it, without searching.
    if (this->count_ > 0 &&
        Compare(KeyOf(this->items_[static_cast<size_t>(this->count_ - 1)]), KeyOf(item)) < 0) {
      Base::Insert(this->count_, item);
      return;
    }
    int index;
    if (Search(KeyOf(item), index)) {
      if (Duplicates == dupIgnore) return;
      if (Duplicates == dupError) throw EListError("Duplicate Object index");
    }
    Base::Insert(index, item);
  }
  int Add(T* item) override {
    Insert(0, item);
    return 0;
  }
  int IndexOf(const T* item) const override {
    int index;
    return Search(KeyOf(item), index) ? index : -1;
  }
};

}  // namespace tarvex
