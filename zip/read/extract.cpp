// The extraction driver: selects entries, works out destinations, settles
// existing files, checks passwords, runs the decoders through the input and
// output stages of ExtractionState, verifies CRC-32 and stamps dates and
// attributes. ExtractFiles and ExtractSelected write files; TestEntry
// decodes in memory and keeps nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <set>
#include <utility>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "fsutil/wildcard.h"
#include "platform/beneath.h"
#include "platform/files.h"
#include "platform/filetimes.h"
#include "zip/codec/codec.h"
#include "zip/codec/stream_pump.h"
#include "zip/crypto/winzip_aes.h"
#include "zip/crypto/zipcrypt.h"
#include "zip/format/crc32.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/read/extract_links.h"
#include "zip/read/extract_state.h"
#include "zip/read/integrity.h"
#include "zip/vodizora.h"

namespace tarvex {

struct TVODIzOra::RunState {
  ExtractionState st;
  bool testMode = false;
  TZipCrypt crypt;
  bool encrypted = false;
  // How the current entry's data is coded: the method that decodes it (for
  // a WinZip AES entry the one named in its 0x9901 field) and, for AES, the
  // cipher and the field.
  uint16_t method = 0;
  std::optional<TAesField> aesField;
  std::unique_ptr<TWinZipAes> aes;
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
  // Why the current entry failed, when the reader can say more than "CRC".
  std::string failure;
  // A failed volume switch inside a decoder that absorbs errors: the archive
  // stream is gone, so the run must end with this error after the decoder.
  std::exception_ptr lostVolume;
  // A link entry decodes its target into linkTarget instead of a file.
  bool link = false;
  std::string linkTarget;
  // The links this run made, relative to the destination.
  std::set<std::string> madeLinks;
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
      bool damaged = !DamageOf(&e).empty();
      if (e.FileName().empty() && !RecreateDirs && !damaged) {
        e.Marked = 0;
      } else if (selectionMode) {
        if (e.Selected) {
          e.Marked = 1;
          e.Selected = 0;
          --selectedCount_;
        }
      } else {
        for (const auto& item : filesList_)
          if (WildcardMatches(item, e.FullName(), IgnoreCase)) {
            e.Marked = 1;
            break;
          }
      }
      if (e.Marked && (!e.FileName().empty() || damaged)) {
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
  skipDetail_ = SystemError(errno);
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
  if (!root.empty() && dir.size() >= root.size() &&
      NameKey(dir.substr(0, root.size())) == NameKey(root))
    dir = dir.substr(root.size());
  return base + dir;
}

// ---- One entry ---------------------------------------------------------------------

namespace {

// The modification time of a file as the overwrite modes compare it.
TDateTime DateTimeOf(const struct stat& st) {
  uint32_t dos = ClampDosDateTime(platform::UnixTimeToDos(st.st_mtim.tv_sec));
  auto value = TryEncodeDateTime(DosToParts(dos));
  return value ? *value : Now();
}

}  // namespace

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
  run.failure.clear();
  scratch_.Assign(EntryAt(index));
  TZipHeaderInfo& e = scratch_;
  std::string damage = DamageOf(&EntryAt(index));
  int64_t dataStart = -1;
  std::string localExtra;
  if (damage.empty()) {  // directory entries have local headers too
    if (endRecord_.ThisDisk != 0 && e.DiskNumberStart != static_cast<uint32_t>(currentDisk_))
      SwitchToDisk(e.DiskNumberStart + 1);
    // A volume switch that failed earlier released the stream.
    if (!archiveStream_) throw EFatalUnzipError("The archive is no longer open");
    bool centralHere = endRecord_.ThisDisk == 0 && !directoryRebuilt_;
    dataStart = VerifyLocalHeader(*archiveStream_, e, centralHere, localExtra, damage, Charset);
  }
  if (!damage.empty()) {
    run.totalBytes -= e.UncompressedSize;
    ReportEntryError(index, damage);
    return;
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
  run.link = !testMode && IsLinkEntry(e);
  run.linkTarget.clear();
  if (!testMode && !OpenEntryDirectory(ExtractFilePath(fname))) {
    skipped(skCreateFailed, fname);
    return;
  }
  if (std::optional<TSkipReason> refusal = SettleCoding(e, localExtra)) {
    skipped(*refusal, e.FullName());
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
    if (!ValidFileName(e.FileName())) skipDetail_ = SystemError(EINVAL);
    if (!ValidFileName(e.FileName()) || (!run.link && !CreateDestination(fname))) {
      skipped(skCreateFailed, fname);
      return;
    }
  }
  bool completed = DecodeEntry(st, e, dataStart);
  if (completed && run.aes && !AesCodeMatches(st)) {
    if (!testMode && !run.link) run.dest.Remove();
    skipDetail_ = "damaged or tampered entry";
    skipped(skDamaged, e.FullName());
    return;
  }
  if (!testMode && !run.link) FinishOutput(e, completed);
  uint32_t calc = ~run.crc;
  // AE-2 stores no CRC-32: the authentication code checked above stands for it.
  bool crcGood = calc == e.CRC32 || (run.aesField && run.aesField->version == 2);
  if (completed && run.failure.empty() && crcGood && st.bytesWritten == e.UncompressedSize) {
    if (run.link && !PlaceLink(e, fname)) {
      skipped(skUnsafeLink, fname);
      return;
    }
    if (OnEndUnZip) OnEndUnZip(*this, index, fname);
    ++run.resultCount;
    return;
  }
  if (!run.failure.empty() && OnEntryError) {
    OnEntryError(*this, index, run.failure);
  } else if (run.encrypted && !run.aes) {
    std::string newPassword = Password;
    if (OnBadPassword)
      OnBadPassword(*this, index, newPassword);
    else
      host_->AskPassword(e.FullName(), newPassword);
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
  if (!testMode && !run.link) run.dest.Remove();
}

// Works out how the entry's data is coded and whether the engine can decode
// it; returns the reason to skip it when not, with skipDetail_ saying why.
std::optional<TSkipReason> TVODIzOra::SettleCoding(const TZipHeaderInfo& e,
                                                   const std::string& localExtra) {
  RunState& run = *run_;
  run.method = e.CompressionMethod;
  run.aes.reset();
  run.aesField.reset();
  if (e.IsEncrypted() && (e.Flags & kFlagStrongEncryption)) {
    skipDetail_ = "PKWARE strong encryption is not supported";
    return skUnsupportedEncryption;
  }
  if (e.IsEncrypted() && e.CompressionMethod == kAesMethod) {
    run.aesField =
        FindAesField(reinterpret_cast<const uint8_t*>(localExtra.data()), localExtra.size());
    if (!run.aesField) {
      skipDetail_ = "AES encryption without a valid 0x9901 field is not supported";
      return skUnsupportedEncryption;
    }
    run.method = run.aesField->method;
  }
  if (!CanDecode(run.method)) {
    skipDetail_ = UnsupportedMethodText(run.method);
    return skUnsupportedMethod;
  }
  return std::nullopt;
}

// The password check: the 12-byte header must decrypt to the entry's check
// byte, or for AES the key derived from the salt must give the stored
// verifier. A handler may offer other passwords for as long as it likes.
bool TVODIzOra::CheckEntryPassword(int index, int64_t dataStart) {
  RunState& run = *run_;
  TZipHeaderInfo& e = scratch_;
  const size_t overhead = run.aesField ? AesOverhead(run.aesField->strength)
                                       : static_cast<size_t>(kEncryptionHeaderSize);
  const size_t headerSize =
      run.aesField ? AesSaltSize(run.aesField->strength) + kAesVerifierSize : overhead;
  e.CompressedSize =
      e.CompressedSize >= overhead ? e.CompressedSize - static_cast<uint32_t>(overhead) : 0;
  uint8_t check = PasswordCheckByte(e.Flags, e.CRC32, e.DosDateTime);
  for (;;) {
    uint8_t header[32];
    archiveStream_->Seek(dataStart, soBeginning);
    if (archiveStream_->Read(header, static_cast<int64_t>(headerSize)) !=
        static_cast<int64_t>(headerSize))
      throw EFatalUnzipError("Premature end of file reached");
    if (run.aesField) {
      auto aes = std::make_unique<TWinZipAes>();
      if (aes->StartDecrypt(Password, run.aesField->strength, header, header + headerSize - 2)) {
        run.aes = std::move(aes);
        return true;
      }
    } else if (run.crypt.CheckPassword(Password, header, check)) {
      return true;
    }
    std::string newPassword = Password;
    if (OnBadPassword)
      OnBadPassword(*this, index, newPassword);
    else if (!host_->AskPassword(e.FullName(), newPassword))
      return false;
    if (newPassword == Password) return false;
    Password = newPassword;
  }
}

// Reads what the decoder left of an AES entry's data through the cipher, so
// that the authentication code covers all of it, then compares the code
// stored after the data.
bool TVODIzOra::AesCodeMatches(ExtractionState& st) {
  while (st.toRead > 0) PullInput(st, st.inputBuffer.get(), kInputBufferSize);
  uint8_t code[kAesCodeSize];
  if (archiveStream_->Read(code, kAesCodeSize) != static_cast<int64_t>(kAesCodeSize)) return false;
  return run_->aes->CodeMatches(code);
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
      return host_->ConfirmOverwrite(e.FileName());
    }
    case ifNewer:
    case ifOlder: {
      auto entryTime = e.LocalDateTime();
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
      skipDetail_ = "the file is read-only";
      return false;
    }
    ::fchmodat(run.entryDir.Get(), leaf.c_str(), (st.st_mode & 07777) | S_IWUSR, 0);
  }
  if (!run.dest.Create(run.entryDir.Get(), leaf)) {
    skipDetail_ = SystemError(errno);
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
  if (!e.ModTime || !platform::SetHandleModTime(dest.Handle(), *e.ModTime))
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
    ThrowIfCancelled();
    int got = static_cast<int>(archiveStream_->Read(dst, max));
    while (got < max) {
      if (GetMultiMode() == mmNone || !OnGetNextDisk) {
        run.failure = "premature end of file: " + ShownName(scratch_);
        throw EFatalUnzipError("Premature end of file reached");
      }
      try {
        SwitchToDisk(currentDisk_ + 2);
      } catch (...) {
        run.lostVolume = std::current_exception();
        throw;
      }
      int more = static_cast<int>(archiveStream_->Read(dst + got, max - got));
      if (more <= 0) throw EFatalUnzipError("Premature end of file reached");
      got += more;
    }
    if (run.aes)
      run.aes->Decrypt(dst, static_cast<size_t>(got));
    else if (run.encrypted)
      run.crypt.DecryptBuffer(dst, static_cast<size_t>(got));
    return got;
  };
  const uint64_t size = e.UncompressedSize;
  st.Sink = [this, &run, &st, size](const uint8_t* data, int count) {
    if (st.bytesWritten + static_cast<uint64_t>(count) > size) {
      run.failure = "entry data longer than its declared size: " + ShownName(scratch_);
      throw EBiggerThanUncompressed("File is larger than uncompressed size!");
    }
    if (run.link)
      run.linkTarget.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
    else if (!run.testMode && !run.dest.Write(data, static_cast<size_t>(count)))
      ThrowWriteError(run.destName, errno);
    run.crc = UpdateCrc32(run.crc, data, static_cast<size_t>(count));
    if (OnFilePercentDone)
      OnFilePercentDone(*this, PercentDone64(static_cast<int64_t>(st.bytesWritten) + count,
                                             static_cast<int64_t>(size)));
    run.bytesDone += count;
    if (OnTotalPercentDone) OnTotalPercentDone(*this, PercentDone64(run.bytesDone, run.totalBytes));
    host_->Progress(run.bytesDone, run.totalBytes);
    // Highly compressed data may give megabytes of output per input piece,
    // so a cancel is looked for per output buffer as well.
    ThrowIfCancelled();
  };
}

// Runs the decoder of the entry's method; true when it ran to its end.
bool TVODIzOra::DecodeEntry(ExtractionState& st, const TZipHeaderInfo& e, int64_t dataStart) {
  RunState& run = *run_;
  run.crc = 0xFFFFFFFF;
  st.StartEntry(static_cast<int64_t>(e.CompressedSize), e.UncompressedSize);
  if (dataStart < 0) return false;  // no local header where the directory says
  WireStages(st, e);
  int64_t header = 0;
  if (run.aesField)
    header = static_cast<int64_t>(AesSaltSize(run.aesField->strength) + kAesVerifierSize);
  else if (run.encrypted)
    header = static_cast<int64_t>(kEncryptionHeaderSize);
  archiveStream_->Seek(dataStart + header, soBeginning);
  TDecodeParams params{run.method, e.Flags, e.CompressedSize, e.UncompressedSize};
  try {
    FindMethod(run.method)->decode(st, params);
    if (run.lostVolume) std::rethrow_exception(std::exchange(run.lostVolume, nullptr));
  } catch (const EBiggerThanUncompressed&) {
    return false;
  } catch (...) {
    // The run ends here; the half-written file would look like a good one,
    // so it goes (a link entry has made nothing yet).
    if (!run.testMode && !run.link) run.dest.Remove();
    throw;
  }
  return true;
}

// ---- Link entries (extract_links.h) ---------------------------------------------

std::string TVODIzOra::DestinationRoot() const {
  return destDir_.empty() ? std::string() : IncludeTrailingSlash(destDir_);
}

std::string TVODIzOra::RelativeToRoot(const std::string& path) const {
  const std::string root = DestinationRoot();
  return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

// Makes the link the entry describes in the entry's directory, or says why
// not in SkipDetail.
bool TVODIzOra::PlaceLink(const TZipHeaderInfo& e, const std::string& fname) {
  RunState& run = *run_;
  const std::string& target = run.linkTarget;
  const std::string rel = RelativeToRoot(fname);
  if (!LinkTargetStaysInside(DestinationRoot(), ExtractFilePath(rel), target, run.madeLinks)) {
    skipDetail_ = "link to " + target + " leads outside the destination";
    return false;
  }
  if (!MakeSymlinkAt(run.entryDir.Get(), ExtractFileName(fname), target, e)) {
    skipDetail_ = "cannot create link: " + SystemError(errno);
    return false;
  }
  run.madeLinks.insert(rel);
  return true;
}

}  // namespace tarvex

namespace tarvex {

// One pass over the directory: TestEntry for each entry would walk the whole
// directory again for every entry, which makes a large archive quadratic.
int TVODIzOra::TestEveryEntry() {
  // A run of its own: a cancel asked for during it ends with it, instead of
  // stopping the next operation before it starts.
  TRunScope scope(*this);
  ThrowIfCancelled();
  OpenArchiveFile();
  auto run = std::make_unique<RunState>();
  run->testMode = true;
  struct Restore {
    TVODIzOra& z;
    bool keep, recreate;
    std::string dest;
    ~Restore() {
      z.run_ = nullptr;
      z.KeepZipOpen = keep;
      z.RecreateDirs = recreate;
      z.destDir_ = dest;
      z.ReleaseArchiveFile();
    }
  } restore{*this, KeepZipOpen, RecreateDirs, destDir_};
  KeepZipOpen = true;
  RecreateDirs = true;
  destDir_.clear();
  run_ = run.get();
  int good = 0;
  for (int i = 0; i < EntryCount(); ++i) {
    TZipHeaderInfo& e = EntryAt(i);
    if (e.TestState == 0) {
      e.TestState = 2;
      const int before = run->resultCount;
      try {
        do ExtractEntry(run->st, i, true);
        while (run->retry);
      } catch (const EUserCanceled&) {
        throw;
      } catch (const Exception&) {
        continue;  // a test that cannot even run leaves the entry bad
      }
      if (run->resultCount > before) e.TestState = 1;
    }
    if (e.TestState == 1) ++good;
  }
  return good;
}

}  // namespace tarvex
