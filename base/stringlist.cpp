// SPDX-License-Identifier: MIT
#include "base/stringlist.h"

#include "base/exceptions.h"
#include "base/format.h"

namespace tarvex {

void TStringList::Check(int index) const {
  if (index < 0 || index >= Count())
    throw EListError(Format("List index out of bounds (%d)", index));
}

const std::string& TStringList::operator[](int index) const {
  Check(index);
  return items_[static_cast<size_t>(index)];
}

std::string& TStringList::operator[](int index) {
  Check(index);
  return items_[static_cast<size_t>(index)];
}

int TStringList::Add(const std::string& text) {
  items_.push_back(text);
  return Count() - 1;
}

void TStringList::Insert(int index, const std::string& text) {
  // Unlike Check, this accepts an index equal to Count, which appends at the end.
  if (index < 0 || index > Count())
    throw EListError(Format("List index out of bounds (%d)", index));
  items_.insert(items_.begin() + index, text);
}

void TStringList::Delete(int index) {
  Check(index);
  items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(const std::string& text) const {
  // Returns the first case-sensitive match, scanning from the front.
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)] == text) return i;
  return -1;
}

std::string TStringList::Text() const {
  std::string out;
  // Every item ends in CR LF, the last included. An empty list gives an empty text, and a single
  // item a gives a followed by CR LF.
  for (const auto& s : items_) out += s + "\r\n";
  return out;
}

void TStringList::SetText(const std::string& text) {
  items_.clear();
  size_t start = 0;
  while (start < text.size()) {
    // Splits on LF and strips one trailing CR per line. A trailing line break adds no empty last
    // item: a CR LF b CR LF gives two items, while a LF LF b gives three with an empty middle one.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    items_.push_back(line);
    start = end + 1;
  }
}

}  // namespace tarvex
