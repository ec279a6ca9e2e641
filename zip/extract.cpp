// The extraction driver: selects entries, works out destinations, settles
// existing files, checks passwords, runs the decoders through the input and
// output stages of ExtractionState, verifies CRC-32 and stamps dates and
// attributes. ExtractFiles and ExtractSelected write files; TestEntry
// decodes in memory and keeps nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "fsutil/wildcard.h"
#include "platform/beneath.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "zip/crc32.h"
#include "zip/extract_state.h"
#include "zip/inflate.h"
#include "zip/le.h"
#include "zip/legacy.h"
#include "zip/vodizora.h"
#include "zip/zip_errors.h"
#include "zip/zipcrypt.h"

namespace tarvex {

struct TVODIzOra::RunState {
  ExtractionState st;
  bool testMode = false;
  TZipCrypt crypt;
  bool encrypted = false;
  platform::TFd root;      // the destination, where every relative output path starts
  platform::TFd entryDir;  // the directory of the entry being extracted
  platform::TOutputFile dest;
  std::string destName;  // as shown in messages
  uint32_t crc = 0xFFFFFFFF;
  int64_t totalBytes = 0;
  int64_t bytesDone = 0;
  int resultCount = 0;
  bool retry = false;
  bool skipRetry = false;  // handed to every OnSkippingFile call; never read back
};

// ---- Public operations ----------------------------------------------------------

int TVODIzOra::ExtractFiles() {
  return ExtractToDisk(false);
}

int TVODIzOra::ExtractSelected() {
  return ExtractToDisk(true);
}

int TVODIzOra::ExtractToDisk(bool selectionMode) {
  if (destDir_ == "?") return 0;
  ReadDirectory();
  OpenArchiveFile();
  struct Release {
    TVODIzOra* self;
    ~Release() { self->ReleaseArchiveFile(); }
  } release{this};
  return RunExtraction(selectionMode, false);
}

bool TVODIzOra::TestEntry(int index) {
  if (index < -1 || index >= EntryCount())
    throw EListError(Format("Index %d is out of range", index));
  if (index >= 0) {
    TZipHeaderInfo& e = EntryAt(index);
    if (e.TestState == 1) return true;
    if (e.TestState == 2) return false;
    e.TestState = 2;
  }
  bool oldDoAll = DoAll, oldRecreate = RecreateDirs;
  std::string oldDest = destDir_;
  DoAll = false;
  RecreateDirs = true;
  destDir_.clear();
  filesList_.Clear();
  int expected = selectedCount_;
  int count = 0;
  try {
    if (index >= 0) SetEntrySelected(index, true);
    OpenArchiveFile();
    try {
      count = RunExtraction(true, true);
    } catch (...) {
      ReleaseArchiveFile();
      throw;
    }
    ReleaseArchiveFile();
  } catch (...) {
    RecreateDirs = oldRecreate;
    destDir_ = oldDest;
    throw;
  }
  RecreateDirs = oldRecreate;
  destDir_ = oldDest;
  DoAll = oldDoAll;
  if (index == -1) return count == expected;
  if (count > 0 && index < EntryCount()) EntryAt(index).TestState = 1;
  return count > 0;
}

// ---- The run ---------------------------------------------------------------

void TVODIzOra::ThrowIfCancelled() const {
  if (CancelRequested()) throw EUserCanceled("cancelled");
}

int TVODIzOra::RunExtraction(bool selectionMode, bool testMode) {
  TRunScope scope(*this);
  bool oldKeep = KeepZipOpen;
  KeepZipOpen = true;
  TZipSortMode oldSort = SortMode;
  bool sortChanged = false;
  auto run = std::make_unique<RunState>();
  run->testMode = testMode;
  run_ = run.get();
  auto finish = [&] {
    filesList_.Clear();
    if (sortChanged) ApplySortMode(oldSort);
    run_ = nullptr;
    if (OnUnZipComplete) OnUnZipComplete(*this, run->resultCount);
    KeepZipOpen = oldKeep;
  };
  try {
    ThrowIfCancelled();  // a cancel may come before the run has begun
    if (!testMode) OpenDestinationRoot(run->root);
    if (endRecord_.ThisDisk != 0 && SortMode != ByNone) {
      ApplySortMode(ByNone);  // volumes must be visited in order
      sortChanged = true;
    }
    int numFiles = 0;
    for (int i = 0; i < EntryCount(); ++i) {
      TZipHeaderInfo& e = EntryAt(i);
      e.Marked = DoAll ? 1 : 0;
      if (e.FileName().empty() && !RecreateDirs) {
        e.Marked = 0;
      } else if (selectionMode) {
        if (e.Selected) {
          e.Marked = 1;
          e.Selected = 0;
          --selectedCount_;
        }
      } else {
        std::string name = LowerCase(e.FullName());
        for (const auto& item : filesList_)
          if (WildcardMatches(LowerCase(item), name)) {
            e.Marked = 1;
            break;
          }
      }
      if (e.Marked && !e.FileName().empty()) {
        run->totalBytes += e.UncompressedSize;
        ++numFiles;
      }
    }
    bool stop = false;
    if (OnStartUnZipInfo) OnStartUnZipInfo(*this, numFiles, run->totalBytes, stop);
    if (numFiles > 0 && !stop) {
      for (int i = 0; i < EntryCount(); ++i) {
        if (!DoAll && !EntryAt(i).Marked) continue;
        ThrowIfCancelled();
        do ExtractEntry(run->st, i, testMode);
        while (run->retry);
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return run->resultCount;
}

// ---- Destination paths -------------------------------------------------------------

static std::string SystemError(int err) {
  return std::strerror(err);
}

// The destination itself may be reached through links (the user named it);
// everything below it is opened without following any.
void TVODIzOra::OpenDestinationRoot(platform::TFd& root) {
  if (!destDir_.empty() && !DirectoryExists(destDir_) && !ForceDirectories(destDir_))
    throw ECantWriteUCF("Cannot create the destination directory " + destDir_ + ": " +
                        SystemError(errno));
  root = platform::OpenDirectory(destDir_);
  if (!root.Valid())
    throw ECantWriteUCF("Cannot open the destination directory " + destDir_ + ": " +
                        SystemError(errno));
}

// Opens (creating) the directory dir of an output path into run_->entryDir.
// Below the destination no component may be a symbolic link; a place that
// an OnStartUnZip handler chose outside it is taken as given.
bool TVODIzOra::OpenEntryDirectory(const std::string& dir) {
  RunState& run = *run_;
  std::string base = destDir_.empty() ? std::string() : IncludeTrailingSlash(destDir_);
  bool below =
      dir.compare(0, base.size(), base) == 0 && (!base.empty() || dir.empty() || dir[0] != '/');
  if (below) {
    run.entryDir = platform::OpenDirectoryBeneath(run.root.Get(),
                                                  std::string_view(dir).substr(base.size()), true);
  } else {
    if (!DirectoryExists(dir)) ForceDirectories(dir);
    run.entryDir = platform::OpenDirectory(dir);
  }
  if (run.entryDir.Valid()) return true;
  lastSystemError_ = SystemError(errno);
  return false;
}

// The directory part of a stored name as a relative host path: separators
// and drive letters at the start are dropped and "." and ".." components
// removed, so that no entry can reach outside the destination.
static std::string SafeRelativeDir(const std::string& stored) {
  std::string out;
  size_t start = 0;
  while (start < stored.size()) {
    size_t end = stored.find('\\', start);
    if (end == std::string::npos) end = stored.size();
    std::string part = stored.substr(start, end - start);
    if (part.size() == 2 && part[1] == ':') part.clear();  // a drive letter
    if (!part.empty() && part != "." && part != "..") out += part + "/";
    start = end + 1;
  }
  return out;
}

std::string TVODIzOra::EntryDestinationDir(const TZipHeaderInfo& entry) const {
  std::string base = destDir_.empty() ? std::string() : IncludeTrailingSlash(destDir_);
  if (!RecreateDirs || entry.DirectoryName().empty()) return base;
  std::string dir = SafeRelativeDir(entry.DirectoryName());
  // RootDir is a host path ('/'); the stored directory it is stripped from
  // has backslashes, so both are compared in their safe relative form.
  std::string root = rootDir_;
  SlashesToDos(root);
  root = SafeRelativeDir(root);
  if (!root.empty() && dir.size() >= root.size() && SameText(dir.substr(0, root.size()), root))
    dir = dir.substr(root.size());
  return base + dir;
}

// ---- One entry ---------------------------------------------------------------------

namespace {

// Reads the local header at the entry's offset and returns the offset of its
// data; -1 when no local header is there.
int64_t LocateData(TStream& s, const TZipHeaderInfo& e) {
  uint8_t h[kLocalHeaderSize];
  s.Seek(e.LocalHeaderOffset, soBeginning);
  if (s.Read(h, kLocalHeaderSize) != kLocalHeaderSize || GetU32(h) != kLocalHeaderSig) return -1;
  return static_cast<int64_t>(e.LocalHeaderOffset) + kLocalHeaderSize + GetU16(h + 26) +
         GetU16(h + 28);
}

// The modification time of a file as the overwrite modes compare it.
TDateTime DateTimeOf(const struct stat& st) {
  uint32_t dos = ClampDosDateTime(platform::UnixTimeToDos(st.st_mtim.tv_sec));
  auto value = TryEncodeDateTime(DosToParts(dos));
  return value ? *value : Now();
}

}  // namespace

void TVODIzOra::CopyStoredEntry(ExtractionState& st, bool /*encrypted*/) {
  while (st.toRead > 0) {
    int piece = static_cast<int>(std::min<int64_t>(kOutputBufferSize, st.toRead));
    st.toRead -= piece;
    int got = st.ReadPiece(st.outputBuffer.get(), piece);
    st.outputCount = got;
    st.FlushOutput();
  }
}

namespace {

bool ValidFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Restores what the stored attributes say: the permission bits of an entry
// made on Unix (never set-id bits), and read-only as "no write bits".
void RestoreAttributes(int fd, const TZipHeaderInfo& e) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  mode_t mode = st.st_mode & 0777;
  uint32_t unixMode = e.ExternalAttributes >> 16;
  if ((e.VersionMadeBy >> 8) == 3 && S_ISREG(unixMode)) mode = unixMode & 0777;
  if (e.ExternalAttributes & platform::faReadOnly) mode &= ~static_cast<mode_t>(0222);
  ::fchmod(fd, mode);
}

// A failed write of an output file ends the run: a full disk would fail
// every entry after it the same way.
[[noreturn]] void ThrowWriteError(const std::string& name, int err) {
  std::string detail = name + ": " + SystemError(err);
  if (err == ENOSPC || err == EDQUOT) throw ENotEnoughRoom("not enough room to write " + detail);
  throw ECantWriteUCF("Cant write uncompressed file " + detail);
}

}  // namespace

void TVODIzOra::ExtractEntry(ExtractionState& st, int index, bool testMode) {
  RunState& run = *run_;
  run.retry = false;
  scratch_.Assign(EntryAt(index));
  TZipHeaderInfo& e = scratch_;
  int64_t dataStart = -1;
  if (!e.FileName().empty()) {
    if (endRecord_.ThisDisk != 0 && e.DiskNumberStart != currentDisk_)
      SwitchToDisk(e.DiskNumberStart + 1);
    dataStart = LocateData(*archiveStream_, e);
  }
  auto skipped = [&](TSkipReason reason, const std::string& name) {
    if (OnSkippingFile) OnSkippingFile(*this, reason, name, index, run.skipRetry);
    run.totalBytes -= e.UncompressedSize;
  };
  std::string destDir = EntryDestinationDir(e);
  if (e.FileName().empty()) {
    if (!testMode && RecreateDirs && !destDir.empty() && !OpenEntryDirectory(destDir)) {
      skipped(skCreateFailed, destDir);
      return;
    }
    ++run.resultCount;
    return;
  }
  std::string fname = testMode ? std::string() : destDir + e.FileName();
  bool skip = false;
  if (OnStartUnZip) OnStartUnZip(*this, index, fname, skip);
  if (skip) return;
  if (!testMode && !OpenEntryDirectory(ExtractFilePath(fname))) {
    skipped(skCreateFailed, fname);
    return;
  }
  run.encrypted = e.IsEncrypted();
  if (run.encrypted && (dataStart < 0 || !CheckEntryPassword(index, dataStart))) {
    skipped(skWrongPassword, e.FullName());
    return;
  }
  if (!testMode) {
    if (!SettleExisting(fname, e, index)) {
      skipped(skFileExists, fname);
      return;
    }
    if (!ValidFileName(e.FileName())) lastSystemError_ = SystemError(EINVAL);
    if (!ValidFileName(e.FileName()) || !CreateDestination(fname)) {
      skipped(skCreateFailed, fname);
      return;
    }
  }
  bool completed = DecodeEntry(st, e, dataStart);
  if (!testMode) FinishOutput(e, completed);
  uint32_t calc = ~run.crc;
  if (completed && calc == e.CRC32 && st.bytesWritten == e.UncompressedSize) {
    if (OnEndUnZip) OnEndUnZip(*this, index, fname);
    ++run.resultCount;
    return;
  }
  if (run.encrypted) {
    std::string newPassword = Password;
    if (OnBadPassword) OnBadPassword(*this, index, newPassword);
    if (newPassword != Password) {
      Password = newPassword;
      run.retry = true;
    } else {
      if (OnSkippingFile)
        OnSkippingFile(*this, skWrongPassword, e.FullName(), index, run.skipRetry);
    }
  } else if (OnBadCRC) {
    OnBadCRC(*this, calc, e.CRC32, index);
  }
  if (!testMode) run.dest.Remove();
}

// The password check: the 12-byte header must decrypt to the entry's check
// byte. A handler may offer other passwords for as long as it likes.
bool TVODIzOra::CheckEntryPassword(int index, int64_t dataStart) {
  RunState& run = *run_;
  TZipHeaderInfo& e = scratch_;
  uint8_t check = PasswordCheckByte(e.Flags, e.CRC32, e.DosDateTime);
  e.CompressedSize = e.CompressedSize >= kEncryptionHeaderSize
                         ? e.CompressedSize - static_cast<uint32_t>(kEncryptionHeaderSize)
                         : 0;
  for (;;) {
    uint8_t header[kEncryptionHeaderSize];
    archiveStream_->Seek(dataStart, soBeginning);
    if (archiveStream_->Read(header, kEncryptionHeaderSize) !=
        static_cast<int64_t>(kEncryptionHeaderSize))
      throw EFatalUnzipError("Premature end of file reached");
    if (run.crypt.CheckPassword(Password, header, check)) return true;
    if (!OnBadPassword) return false;
    std::string newPassword = Password;
    OnBadPassword(*this, index, newPassword);
    if (newPassword == Password) return false;
    Password = newPassword;
  }
}

// Decides about an existing destination; true when it may be replaced.
bool TVODIzOra::SettleExisting(std::string& fname, const TZipHeaderInfo& e, int index) {
  struct stat existing;
  if (OverwriteMode == Always || platform::EntryKindAt(run_->entryDir.Get(), ExtractFileName(fname),
                                                       &existing) == platform::TEntryKind::None)
    return true;
  switch (OverwriteMode) {
    case Prompt: {
      if (OnPromptForOverwrite) {
        bool overwrite = false;
        OnPromptForOverwrite(*this, overwrite, index, fname);
        return overwrite;
      }
      return platform::Dialogs().MessageBox(
                 "Replace existing file " + e.FileName() + "?", "File Exists Alert",
                 platform::mbYesNo, platform::miQuestion, platform::mrYes) == platform::mrYes;
    }
    case ifNewer:
    case ifOlder: {
      auto entryTime = TryEncodeDateTime(DosToParts(ClampDosDateTime(e.DosDateTime)));
      TDateTime fileTime = DateTimeOf(existing);
      if (!entryTime) return false;
      return OverwriteMode == ifNewer ? *entryTime > fileTime : *entryTime < fileTime;
    }
    default:
      return false;
  }
}

// Opens the output file in the entry's directory. A link or special file at
// the name is replaced (never written through or to), a directory refused, a
// read-only file replaced only when ReplaceReadOnly allows it.
bool TVODIzOra::CreateDestination(const std::string& fname) {
  RunState& run = *run_;
  std::string leaf = ExtractFileName(fname);
  struct stat st;
  if (platform::EntryKindAt(run.entryDir.Get(), leaf, &st) == platform::TEntryKind::Regular &&
      !(st.st_mode & S_IWUSR)) {
    if (!ReplaceReadOnly) {
      lastSystemError_ = "the file is read-only";
      return false;
    }
    ::fchmodat(run.entryDir.Get(), leaf.c_str(), (st.st_mode & 07777) | S_IWUSR, 0);
  }
  if (!run.dest.Create(run.entryDir.Get(), leaf)) {
    lastSystemError_ = SystemError(errno);
    return false;
  }
  run.destName = fname;
  return true;
}

// Dates and modes go on through the open file; then the close, checked like
// every write: a file whose last data never reached the disk is removed.
void TVODIzOra::FinishOutput(const TZipHeaderInfo& e, bool completed) {
  platform::TOutputFile& dest = run_->dest;
  if (!completed || !dest.IsOpen()) {
    dest.Close();
    return;
  }
  platform::SetHandleDosDateTime(dest.Handle(), ClampDosDateTime(e.DosDateTime));
  if (RetainAttributes) RestoreAttributes(dest.Handle(), e);
  if ((FlushFilesOnClose && !dest.Sync()) || !dest.Close()) {
    int err = errno;
    dest.Remove();
    ThrowWriteError(run_->destName, err);
  }
}

void TVODIzOra::WireStages(ExtractionState& st, const TZipHeaderInfo& e) {
  RunState& run = *run_;
  st.ReadPiece = [this, &run](uint8_t* dst, int max) {
    if (DoProcessMessages) platform::Dialogs().ProcessMessages();
    ThrowIfCancelled();
    int got = static_cast<int>(archiveStream_->Read(dst, max));
    while (got < max) {
      if (GetMultiMode() == mmNone || !OnGetNextDisk)
        throw EFatalUnzipError("Premature end of file reached");
      SwitchToDisk(currentDisk_ + 2);
      int more = static_cast<int>(archiveStream_->Read(dst + got, max - got));
      if (more <= 0) throw EFatalUnzipError("Premature end of file reached");
      got += more;
    }
    if (run.encrypted) run.crypt.DecryptBuffer(dst, static_cast<size_t>(got));
    return got;
  };
  uint32_t size = e.UncompressedSize;
  st.Sink = [this, &run, &st, size](const uint8_t* data, int count) {
    if (static_cast<uint64_t>(st.bytesWritten) + static_cast<uint64_t>(count) > size)
      throw EBiggerThanUncompressed("File is larger than uncompressed size!");
    if (!run.testMode && !run.dest.Write(data, static_cast<size_t>(count)))
      ThrowWriteError(run.destName, errno);
    run.crc = UpdateCrc32(run.crc, data, static_cast<size_t>(count));
    if (OnFilePercentDone)
      OnFilePercentDone(*this, PercentDone64(st.bytesWritten + static_cast<uint32_t>(count), size));
    run.bytesDone += count;
    if (OnTotalPercentDone) OnTotalPercentDone(*this, PercentDone64(run.bytesDone, run.totalBytes));
    // Highly compressed data may give megabytes of output per input piece;
    // the window is kept responsive per output buffer as well.
    if (DoProcessMessages) platform::Dialogs().ProcessMessages();
    ThrowIfCancelled();
  };
}

// Runs the decoder of the entry's method; true when it ran to its end.
bool TVODIzOra::DecodeEntry(ExtractionState& st, const TZipHeaderInfo& e, int64_t dataStart) {
  RunState& run = *run_;
  run.crc = 0xFFFFFFFF;
  st.StartEntry(e.CompressedSize, e.UncompressedSize);
  if (dataStart < 0) return false;  // no local header where the directory says
  WireStages(st, e);
  archiveStream_->Seek(
      dataStart + (run.encrypted ? static_cast<int64_t>(kEncryptionHeaderSize) : 0), soBeginning);
  try {
    switch (e.CompressionMethod) {
      case 0:
        CopyStoredEntry(st, run.encrypted);
        break;
      case 1:
        UnshrinkEntry(st);
        st.FlushOutput();
        break;
      case 2:
      case 3:
      case 4:
      case 5:
        ExpandEntry(st, e.CompressionMethod - 1);
        st.FlushOutput();
        break;
      case 6:
        ExplodeEntry(st, e.Flags, e.CompressedSize);
        st.FlushOutput();
        break;
      case 8:
        InflateEntry(st);
        break;
      default:
        platform::Dialogs().MessageBox("Unknown Compression Method", "Zip Error", platform::mbOK,
                                       platform::miError, platform::mrOk);
    }
  } catch (const EBiggerThanUncompressed&) {
    return false;
  } catch (...) {
    // The run ends here; the half-written file would look like a good one,
    // so it goes.
    if (!run.testMode) run.dest.Remove();
    throw;
  }
  return true;
}

}  // namespace tarvex
