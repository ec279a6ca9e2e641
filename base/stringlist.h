// SPDX-License-Identifier: MIT
// An ordered list of texts, as the component's FilesList, ExcludeList and
// NoCompressList hold them.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

class TStringList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError "List index out of bounds (%d)" for a bad index.
  const std::string& operator[](int index) const;
  std::string& operator[](int index);
  int Add(const std::string& text);
  void Insert(int index, const std::string& text);
  void Delete(int index);
  void Clear() { items_.clear(); }
  int IndexOf(const std::string& text) const;  // exact match; -1 when absent
  void Assign(const TStringList& other) { items_ = other.items_; }
  // Lines separated by CR LF (or LF alone).
  std::string Text() const;
  void SetText(const std::string& text);

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  void Check(int index) const;
  std::vector<std::string> items_;
};

}  // namespace tarvex
