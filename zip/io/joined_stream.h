// SPDX-License-Identifier: MIT
// A read-only stream over several files read one after the other: the
// numbered parts NAME.001, NAME.002, ... that 7-Zip (`7z -v`) and `split`
// cut a single archive into. Offsets in the archive count from the start of
// the first part.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"

namespace tarvex {

class TJoinedStream : public TStream {
 public:
  explicit TJoinedStream(const std::vector<std::string>& parts);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return total_; }

 private:
  std::vector<std::unique_ptr<TFileStream>> files_;
  std::vector<int64_t> starts_;  // offset of each part in the whole
  int64_t total_ = 0;
  int64_t position_ = 0;
};

// The parts of a set cut by 7-Zip that name belongs to (name is any of
// them: "x.zip.001", "x.zip.002", ...), in order; empty when name is not a
// numbered part or its set has a single part.
std::vector<std::string> NumberedParts(const std::string& name);

// The last file of an Info-ZIP or WinZip split set ("x.zip") when name is
// one of its other volumes ("x.z01", "x.z02", ...); otherwise name.
std::string SplitSetLastVolume(const std::string& name);
// The file of volume n (1-based) of the split set whose last volume is
// last, with total volumes in all.
std::string SplitSetVolume(const std::string& last, int n, int total);
// Whether last ("x.zip") ends a split set ("x.z01" is there).
bool IsSplitSetEnd(const std::string& last);

}  // namespace tarvex
