// SPDX-License-Identifier: MIT
// Self-extracting archives: the stub program and its configuration block are
// written to the start of the output, then the archive follows as in any
// run. The stub's bytes are in the output before the first entry is written,
// so every offset the archive records is already an absolute file position.
#include <sys/stat.h>

#include "base/format.h"
#include "base/stream.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

// The stub followed by the block, held in memory: the stub is small, and a
// fixed-name file in a shared temporary directory could be replaced by
// another user between its writing and its copying.
std::unique_ptr<TMemoryStream> LoadStub(const std::string& stubName, int blockSize,
                                        const uint8_t* block) {
  TFileStream file(stubName, fmOpenRead);
  auto stub = std::make_unique<TMemoryStream>();
  if (file.Size() > 0) stub->CopyFrom(file, 0);
  if (blockSize > 0 && block) stub->WriteBuffer(block, blockSize);
  stub->Seek(0, soBeginning);
  return stub;
}

// Readable means runnable for the same people: the umask already decided
// who may read the file.
void MarkExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  mode_t mode = st.st_mode & 07777;
  if (mode & S_IRUSR) mode |= S_IXUSR;
  if (mode & S_IRGRP) mode |= S_IXGRP;
  if (mode & S_IROTH) mode |= S_IXOTH;
  ::chmod(path.c_str(), mode);
}

}  // namespace

int TZORAzi::MakeSelfExtractor(const std::string& stubName, const std::string& archiveName,
                               int blockSize, const uint8_t* block) {
  if (stubName.empty() || archiveName.empty()) return 0;
  // An existing .zip stays as it is; its entries go into a new executable
  // beside it, named .run as Linux self-extracting installers are (file
  // managers hand an .exe to Wine).
  TRewritePlan plan;
  plan.kind = TRewriteKind::SelfExtractor;
  if (platform::FileExists(archiveName) && SameText(ExtractFileExt(archiveName), ".zip"))
    plan.destination = ChangeFileExt(archiveName, ".run");
  SetZipName(archiveName);
  std::unique_ptr<TMemoryStream> stub = LoadStub(stubName, blockSize, block);
  const std::string target = plan.destination.empty() ? archiveName : plan.destination;
  plan.stub = stub.get();
  const int count = Rewrite(std::move(plan));
  if (OnZipComplete) OnZipComplete(*this, count);
  MarkExecutable(target);
  return count;
}

}  // namespace tarvex
