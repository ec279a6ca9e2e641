// SPDX-License-Identifier: MIT
// Storing a symbolic link as a link entry, as `zip -y` does: the Unix mode
// in the high 16 bits of the external attributes says S_IFLNK and the data
// is the link's target, stored uncompressed. Readers that know links (unzip,
// 7-Zip, bsdtar, this engine) make a link of it again; others get a small
// file holding the target path.
//
// The target is stored unencrypted even when a password is set: it is a
// path, not file content, and the readers that restore links read it before
// any password question.
#include <sys/stat.h>
#include <unistd.h>

#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/format/crc32.h"
#include "zip/write/rewrite_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

bool ReadLink(const std::string& name, std::string& target, struct stat& st) {
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  target.assign(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
  ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<size_t>(n) >= target.size()) return false;  // changed meanwhile
  target.resize(static_cast<size_t>(n));
  return true;
}

}  // namespace

bool TRewriteRun::AddLinkEntry(const std::string& name, TZipHeaderInfo& entry) {
  std::string target;
  struct stat st;
  if (!ReadLink(name, target, st)) {
    bool retry = false;
    if (zip_.OnSkippingFile) zip_.OnSkippingFile(zip_, skOpenFailed, name, -1, retry);
    return false;
  }
  const auto size = static_cast<uint32_t>(target.size());
  zip_.StampSourceTime(entry, static_cast<int64_t>(st.st_mtim.tv_sec));
  entry.ExternalAttributes = platform::faArchive | (static_cast<uint32_t>(S_IFLNK | 0777) << 16);
  entry.Flags = 0;
  entry.CompressionMethod = 0;
  entry.CRC32 = Crc32(reinterpret_cast<const uint8_t*>(target.data()), target.size());
  entry.CompressedSize = entry.UncompressedSize = size;
  if (!NameEntry(name, entry, size)) return false;
  entry.InternalAttributes = 0;
  entry.WriteLocal(*out_);
  out_->WriteBuffer(target.data(), size);
  volumeBytes_ += size;
  processedBytes_ += size;
  if (zip_.OnEndZip) zip_.OnEndZip(zip_, name, size, size, out_->Position());
  return true;
}

}  // namespace tarvex
