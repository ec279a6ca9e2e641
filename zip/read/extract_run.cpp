// SPDX-License-Identifier: MIT
#include "zip/read/extract_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "fsutil/wildcard.h"
#include "platform/files.h"
#include "platform/filetimes.h"
#include "zip/codec/codec.h"
#include "zip/codec/stream_pump.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/read/extract_links.h"
#include "zip/read/extract_parallel.h"
#include "zip/read/integrity.h"

namespace tarvex {

namespace {

bool IsStrong(const TZipHeaderInfo& e) {
  return e.IsEncrypted() && (e.Flags & kFlagStrongEncryption);
}

std::string SystemError(int err) {
  return std::strerror(err);
}

// The modification time of a file as the overwrite modes compare it.
TDateTime DateTimeOf(const struct stat& st) {
  uint32_t dos = ClampDosDateTime(platform::UnixTimeToDos(st.st_mtim.tv_sec));
  auto value = TryEncodeDateTime(DosToParts(dos));
  return value ? *value : Now();
}

// The file part of an entry's name as a Linux file name.
std::string HostFileName(const TZipHeaderInfo& e) {
  std::string name(e.FileName());
  SwapSlashes(name);
  return name;
}

// A folder entry: a name that ends in a separator. A name empty up to its
// NUL byte is an entry with data (and no name to extract to).
bool IsFolder(const TZipHeaderInfo& e) {
  return e.FileName().empty() && !e.FullNameView().empty();
}

// Whether the entry carries a mode of its own: a regular file made on Unix.
bool HasOwnMode(const TZipHeaderInfo& e) {
  return (e.VersionMadeBy >> 8) == 3 && S_ISREG(e.ExternalAttributes >> 16);
}

// The bits of a stored Unix mode that are restored: the set-user-id,
// set-group-id and sticky bits only when asked (unzip's -K).
mode_t RestoredBits(bool keepSpecial) {
  return keepSpecial ? 07777 : 0777;
}

// The mode the entry's file keeps, from a file created with created: the
// permission bits of an entry made on Unix, else the created ones;
// read-only takes every write bit.
mode_t KeptMode(const TZipHeaderInfo& e, mode_t created, bool keepSpecial) {
  mode_t mode = HasOwnMode(e)
                    ? static_cast<mode_t>((e.ExternalAttributes >> 16) & RestoredBits(keepSpecial))
                    : created;
  if (e.ExternalAttributes & platform::faReadOnly) mode &= ~static_cast<mode_t>(0222);
  return mode;
}

// What decoding showed to be wrong with the entry's data beyond its size and
// CRC: what the decoder itself found, or a short output from a decoder that
// asked for bytes past the end of the data (legacy methods and inflate stop
// quietly there, and a CRC error would hide that the data was cut short).
std::string DataProblem(const ExtractionState& state, const TZipHeaderInfo& e) {
  const char* problem = state.dataProblem;
  if (!problem && state.bytesWritten < e.UncompressedSize && state.compressedLeft < 0)
    problem = "unexpected end of data";
  return problem ? std::string(problem) + ": " + ShownName(e) : std::string();
}

// Restores what the stored attributes say on the written file.
void RestoreAttributes(int fd, const TZipHeaderInfo& e, bool keepSpecial) {
  mode_t created = 0;
  if (!HasOwnMode(e)) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    created = st.st_mode & 0777;
  }
  ::fchmod(fd, KeptMode(e, created, keepSpecial));
}

// The mode a folder entry gives its folder: the stored mode of one made on
// Unix. Other hosts' folders keep the mode they were made with (a
// read-only mark on a Windows folder says nothing about its files).
std::optional<mode_t> FolderMode(const TZipHeaderInfo& e, bool keepSpecial) {
  const auto mode = static_cast<mode_t>(e.ExternalAttributes >> 16);
  if ((e.VersionMadeBy >> 8) != 3 || (mode & 07777) == 0) return std::nullopt;
  if ((mode & S_IFMT) != 0 && !S_ISDIR(mode)) return std::nullopt;
  return mode & RestoredBits(keepSpecial);
}

// Path depth, for stamping the deepest folders first.
size_t Depth(const std::string& path) {
  return static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
}

}  // namespace

bool ValidFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// AE-2 stores no CRC-32: the authentication code stands for it.
bool DataIsGood(const TEntryWork& work) {
  const TZipHeaderInfo& e = work.entry;
  const bool crcGood = work.crc == e.CRC32 || (work.aesField && work.aesField->version == 2);
  return work.completed && work.failure.empty() && crcGood && work.written == e.UncompressedSize;
}

void DropMadeFile(TDecoded& made) noexcept {
  if (made.madeFile && made.kept && made.dir && made.dir->Valid())
    ::unlinkat(made.dir->Get(), made.leaf.c_str(), 0);
  made.madeFile = false;
  made.kept = false;
}

// ---- The chain of one thread ---------------------------------------------------------

TEntryDecoder::TEntryDecoder(TVolumeAccess& volumes, TStageControl& control,
                             TOutputSettings settings)
    : volumes_(volumes),
      settings_(settings),
      source_(volumes, control),
      decrypt_(source_),
      sink_(state_, control) {
  // The decoders see the chain through the state's two hooks, bound once.
  BindStages(state_, decrypt_, sink_);
}

void TEntryDecoder::Decode(TEntryWork& work) {
  const TZipHeaderInfo& e = work.entry;
  state_.StartEntry(static_cast<int64_t>(e.CompressedSize), e.UncompressedSize);
  work.completed = false;
  work.authentic = true;
  source_.StartEntry(e);
  decrypt_.SetCipher(work.cipher.get());
  sink_.StartEntry(e, e.UncompressedSize, work.output);
  if (work.dataStart >= 0) {
    volumes_.Stream().Seek(work.dataStart + work.headerSize, soBeginning);
    TDecodeParams params{work.method, e.Flags, e.CompressedSize, e.UncompressedSize};
    try {
      FindMethod(work.method)->decode(state_, params);
      if (std::exception_ptr lost = source_.TakeLostVolume()) std::rethrow_exception(lost);
      work.completed = true;
    } catch (const EBiggerThanUncompressed&) {
    } catch (...) {
      // The run ends here; the half-written file would look like a good one,
      // so it goes (a link entry has made nothing yet).
      if (work.output.kind == TEntryOutput::TKind::File) work.output.file.Remove();
      throw;
    }
  }
  // A data stream that ran past its declared size is checked too: garbage
  // from a wrong password that passed the verifier often does.
  if (work.aes && work.dataStart >= 0) work.authentic = AesCodeMatches(work);
  work.crc = sink_.Crc();
  work.written = state_.bytesWritten;
  work.failure = !source_.Failure().empty() ? source_.Failure() : sink_.Failure();
  if (work.failure.empty() && work.completed) work.failure = DataProblem(state_, e);
  if (work.output.kind != TEntryOutput::TKind::File) return;
  if (work.authentic)
    FinishOutput(work);
  else
    work.output.file.Remove();
}

void TEntryDecoder::Replay(TEntryWork& work, const TDecoded& decoded) {
  const TZipHeaderInfo& e = work.entry;
  state_.StartEntry(static_cast<int64_t>(e.CompressedSize), e.UncompressedSize);
  sink_.StartEntry(e, e.UncompressedSize, work.output);
  const uint8_t* data = decoded.memory.empty() ? nullptr : decoded.memory.data();
  try {
    for (uint32_t count : decoded.pieces) {
      sink_.Replay(data, static_cast<int>(count));
      state_.bytesWritten += count;
      if (data) data += count;
    }
  } catch (...) {
    if (work.output.kind == TEntryOutput::TKind::File) work.output.file.Remove();
    throw;
  }
  work.completed = decoded.completed;
  work.authentic = decoded.authentic;
  work.crc = decoded.crc;
  work.written = decoded.written;
  work.failure = decoded.failure;
  if (work.output.kind != TEntryOutput::TKind::File) return;
  if (work.authentic)
    FinishOutput(work);
  else
    work.output.file.Remove();
}

// Reads what the decoder left of an AES entry's data through the cipher, so
// that the authentication code covers all of it, then compares the code
// stored after the data.
bool TEntryDecoder::AesCodeMatches(TEntryWork& work) {
  while (state_.toRead > 0) PullInput(state_, state_.inputBuffer.get(), kInputBufferSize);
  uint8_t code[kAesCodeSize];
  return source_.ReadTrailer(code, kAesCodeSize) && work.aes->CodeMatches(code);
}

// Dates and modes go on through the open file; then the close, checked like
// every write: a file whose last data never reached the disk is removed.
void TEntryDecoder::FinishOutput(TEntryWork& work) {
  const TZipHeaderInfo& e = work.entry;
  platform::TOutputFile& dest = work.output.file;
  if (!dest.IsOpen()) return;
  // Bad data never takes the place of a file that was there.
  if (!DataIsGood(work)) {
    dest.Remove();
    return;
  }
  platform::SetHandleModTime(dest.Handle(), work.modTime);
  if (settings_.retainAttributes && !work.modeSet)
    RestoreAttributes(dest.Handle(), e, settings_.keepSpecialBits);
  if ((settings_.flushOnClose && !dest.Sync()) || !dest.Close()) {
    int err = errno;
    dest.Remove();
    ThrowWriteError(work.output.name, err);
  }
}

// ---- The run -------------------------------------------------------------------------

TOutputSettings OutputSettingsOf(const TExtractOptions& options) {
  return TOutputSettings{options.retainAttributes, options.flushOnClose, options.keepSpecialBits};
}

TExtractRun::TExtractRun(TRunArchive archive, const TExtractOptions& options)
    : archive_(archive),
      options_(options),
      testMode_(options.testMode),
      paths_(options_),
      password_(options.password),
      decoder_(*this, *this, OutputSettingsOf(options)),
      modes_(OutputSettingsOf(options)) {}

// A password the user gave is tried on the entries that follow, and the
// component keeps it for the runs after this one (handlers read it there).
void TExtractRun::TakePassword(const std::string& password) {
  password_ = password;
  archive_.TakePassword(password);
}

TExtractRun::~TExtractRun() = default;

int TExtractRun::Run() {
  archive_.ThrowIfCancelled();  // a cancel may come before the run has begun
  if (!testMode_) {
    OpenDestinationRoot();
    modes_.SetUmask(platform::ProcessUmask());
  }
  const int numFiles = MarkEntries();
  // Folder entries alone make their folders too.
  if (archive_.StartInfo(numFiles, totalBytes_)) return resultCount_;
  if (RunsInParallel(numFiles)) {
    TParallelExtraction parallel(*this, std::min(options_.threads, numFiles));
    parallel.Run();
  } else {
    for (int i = 0; i < archive_.EntryCount(); ++i) {
      if (!options_.doAll && !archive_.Entry(i).Marked) continue;
      archive_.ThrowIfCancelled();
      ExtractEntry(i);
    }
  }
  StampFolders();
  return resultCount_;
}

// Entries are decoded ahead on other threads unless the run goes over
// volumes: they are read in order through the component's stream (a cut set
// too).
bool TExtractRun::RunsInParallel(int numFiles) const {
  return options_.threads > 1 && numFiles > 1 && archive_.OneFile() && !options_.onData;
}

// Marks what the run extracts and adds up its size; the number of files.
int TExtractRun::MarkEntries() {
  int numFiles = 0;
  for (int i = 0; i < archive_.EntryCount(); ++i) {
    TZipHeaderInfo& e = archive_.Entry(i);
    e.Marked = options_.doAll ? 1 : 0;
    bool damaged = !archive_.DamageOf(e).empty();
    if (IsFolder(e) && !options_.recreateDirs && !damaged) {
      e.Marked = 0;
    } else if (options_.selectionMode) {
      if (e.Selected) {
        e.Marked = 1;
        e.Selected = 0;
        archive_.SelectionUsed();
      } else if (i == options_.alsoIndex) {
        e.Marked = 1;
      }
    } else {
      for (const auto& item : options_.names)
        if (WildcardMatches(item, e.FullName(), options_.ignoreCase)) {
          e.Marked = 1;
          break;
        }
    }
    if (e.Marked && IsFolder(e) && !testMode_ && options_.recreateDirs && !damaged)
      folderEntries_.insert(FolderBelowRoot(paths_.EntryDir(e)));
    if (e.Marked && (!IsFolder(e) || damaged)) {
      totalBytes_ += e.UncompressedSize;
      ++numFiles;
    }
  }
  return numFiles;
}

void TExtractRun::ExtractEntry(int index, TDecoded* ahead) {
  // The work of each turn ends with the turn, as the files and ciphers it
  // holds must, whichever way the turn ends; so does a file made ahead that
  // the turn did not take.
  struct TTurn {
    TExtractRun& run;
    TDecoded* ahead;
    ~TTurn() {
      run.RetireWork();
      if (ahead) DropMadeFile(*ahead);
    }
  };
  for (;;) {
    TTurn turn{*this, ahead};
    TEntryWork* work = Prepare(index, ahead);
    if (!work) return;
    // What was decoded ahead serves when it was decoded from the same data
    // with the same password into the kind of output this entry gets.
    const bool kept = work->output.kind == TEntryOutput::TKind::File;
    if (work->madeAhead)
      ReplayMadeFile(*work, *ahead);
    else if (ahead && !ahead->madeFile && ahead->dataStart == work->dataStart &&
             ahead->password == password_ &&
             (kept || work->output.kind == TEntryOutput::TKind::Test) &&
             (kept || ahead->memory.empty()))
      decoder_.Replay(*work, *ahead);
    else
      decoder_.Decode(*work);
    ahead = nullptr;
    if (!Conclude(*work)) return;
  }
}

// A file a worker made and wrote is reported as writing it here would be:
// the progress of each piece, then the checks. A cancel in the middle takes
// it away, as it takes away a file half written.
void TExtractRun::ReplayMadeFile(TEntryWork& work, TDecoded& made) {
  try {
    decoder_.Replay(work, made);
  } catch (...) {
    DropMadeFile(made);
    throw;
  }
  made.madeFile = false;  // the entry's own file now
}

// Takes the file a worker made for the entry as its output when the entry
// goes to the very name it was made under; false when there is none.
bool TExtractRun::TakeMadeFile(TEntryWork& work, TDecoded* ahead) {
  if (!ahead || !ahead->madeFile || ahead->fname != work.fname ||
      work.output.kind != TEntryOutput::TKind::File)
    return false;
  // Its data is written: only the progress and the checks are left.
  work.output.kind = TEntryOutput::TKind::Test;
  work.output.name = work.fname;
  work.madeAhead = true;
  return true;
}

// A name changed by a handler may be the name of a file made ahead for an
// entry after this one: those are taken back before the run goes on, one
// entry at a time.
void TExtractRun::NameChanged() {
  if (parallel_) parallel_->Abandon();
}

std::string TExtractRun::DefaultDestination(const TZipHeaderInfo& e) const {
  return paths_.EntryDir(e) + HostFileName(e);
}

bool TExtractRun::MayMakeAhead(const TZipHeaderInfo& e, const std::string& fname,
                               std::string& dirRel) const {
  if (testMode_ || e.FileName().empty() || e.IsEncrypted() || IsLinkEntry(e) ||
      !ValidFileName(HostFileName(e)) || !archive_.DamageOf(e).empty())
    return false;
  const std::string& base = paths_.Root();
  const std::string dir = ExtractFilePath(fname);
  if (dir.compare(0, base.size(), base) != 0 || (base.empty() && !dir.empty() && dir[0] == '/'))
    return false;
  dirRel = dir.substr(base.size());
  return true;
}

void TExtractRun::Skipped(TEntryWork& work, TSkipReason reason, const std::string& name) {
  archive_.Skipping(reason, name, work.index);
  totalBytes_ -= static_cast<int64_t>(work.entry.UncompressedSize);
}

TEntryWork& TExtractRun::RenewWork() {
  work_.emplace();
  work_->entry = std::move(spareEntry_);
  return *work_;
}

void TExtractRun::RetireWork() noexcept {
  if (!work_) return;
  spareEntry_ = std::move(work_->entry);
  work_.reset();
}

// Everything up to the decoding of the entry's data; null when the entry is
// done with (a directory, a skip, damage).
TEntryWork* TExtractRun::Prepare(int index, TDecoded* ahead) {
  TEntryWork* work = &RenewWork();
  const TZipHeaderInfo& listed = archive_.Entry(index);
  work->index = index;
  work->entry.AssignReusing(listed);
  TZipHeaderInfo& e = work->entry;
  std::string damage = archive_.DamageOf(listed);
  std::string& localExtra = localExtra_;
  localExtra.clear();
  if (damage.empty()) {  // directory entries have local headers too
    if (archive_.Spanned() && e.DiskNumberStart != static_cast<uint32_t>(archive_.CurrentDisk()))
      archive_.SwitchToDisk(static_cast<int>(e.DiskNumberStart) + 1);
    // A volume switch that failed earlier released the stream.
    TStream* stream = archive_.Stream();
    if (!stream) throw EFatalUnzipError("The archive is no longer open");
    work->dataStart =
        VerifyLocalHeader(*stream, e, archive_.CentralHere(), localExtra, damage, options_.charset);
  }
  if (!damage.empty()) {
    totalBytes_ -= static_cast<int64_t>(e.UncompressedSize);
    archive_.ReportDamage(index, damage);
    return nullptr;
  }
  // A name empty up to its NUL byte has data to test but no name to
  // extract to.
  if (e.FullNameView().empty() && !testMode_) {
    archive_.SetSkipDetail("its name is empty up to a NUL byte");
    Skipped(*work, skCreateFailed, Format("entry %d", index + 1));
    return nullptr;
  }
  const std::string destDir = testMode_ ? std::string() : paths_.EntryDir(e);
  if (IsFolder(e)) {
    if (!testMode_ && options_.recreateDirs && !destDir.empty()) {
      if (!OpenEntryDirectory(destDir, work->dir)) {
        Skipped(*work, skCreateFailed, destDir);
        return nullptr;
      }
      NoteFolder(e, destDir);
    }
    ++resultCount_;
    return nullptr;
  }
  work->fname = testMode_ ? std::string() : destDir + HostFileName(e);
  const std::string named = work->fname;
  if (archive_.StartEntry(index, work->fname)) return nullptr;
  if (work->fname != named) NameChanged();
  if (!testMode_)
    work->output.kind = IsLinkEntry(e) ? TEntryOutput::TKind::Link : TEntryOutput::TKind::File;
  else if (options_.onData)
    work->output.kind = TEntryOutput::TKind::Memory;
  if (testMode_ && options_.testOutput) {
    work->output.stream = options_.testOutput;
    work->output.name = "the output of " + e.FullName();
  }
  if (!testMode_ && !OpenEntryDirectory(ExtractFilePath(work->fname), work->dir)) {
    Skipped(*work, skCreateFailed, work->fname);
    return nullptr;
  }
  if (std::optional<TSkipReason> refusal = SettleCoding(*work, localExtra)) {
    Skipped(*work, *refusal, e.FullName());
    return nullptr;
  }
  if (IsStrong(e) && work->dataStart >= 0) {
    std::string detail;
    if (std::optional<TSkipReason> refusal = ReadStrongHeader(Stream(), *work, detail)) {
      archive_.SetSkipDetail(std::move(detail));
      Skipped(*work, *refusal, e.FullName());
      return nullptr;
    }
  }
  if (e.IsEncrypted() && (work->dataStart < 0 || !CheckEntryPassword(*work))) {
    Skipped(*work, skWrongPassword, e.FullName());
    return nullptr;
  }
  if (!testMode_ && !TakeMadeFile(*work, ahead) && !PlaceOutput(*work)) return nullptr;
  return work;
}

// Settles what is at the entry's name and opens its output file (a link
// entry's link is made once its data is known). The common case, a name
// not taken yet, costs one open: the overwrite mode and the checks of an
// existing file only come in when the open says the name is taken. The
// overwrite question may give the entry another name in its folder; that
// name is settled the same way.
bool TExtractRun::PlaceOutput(TEntryWork& work) {
  for (;;) {
    const std::string asked = work.fname;
    std::optional<bool> placed = PlaceOutputAt(work);
    if (placed) return *placed;
    NameChanged();
    if (!RenameAllowed(asked, work.fname)) {
      work.fname = asked;
      archive_.SetSkipDetail("a new name must be a name in the entry's own folder");
      Skipped(work, skCreateFailed, work.fname);
      return false;
    }
  }
}

// A new name from the overwrite question stays in the folder the run has
// opened for the entry: a file name, not a path, and not "." or "..".
bool TExtractRun::RenameAllowed(const std::string& before, const std::string& after) {
  const std::string leaf = ExtractFileName(after);
  return ExtractFilePath(after) == ExtractFilePath(before) && !leaf.empty() && leaf != "." &&
         leaf != ".." && leaf.find('/') == std::string::npos;
}

// One attempt of PlaceOutput at work.fname; nothing when the overwrite
// question renamed the entry instead of answering.
std::optional<bool> TExtractRun::PlaceOutputAt(TEntryWork& work) {
  const bool file = work.output.kind == TEntryOutput::TKind::File;
  const bool valid = ValidFileName(HostFileName(work.entry));
  const std::string leaf = ExtractFileName(work.fname);
  if (file && valid) {
    mode_t mode = 0666;
    work.modeSet = modes_.For(work.entry, work.dir, mode);
    if (work.output.file.CreateNew(work.dir, leaf, mode) ||
        (DiskFull(errno) && MakeRoom() && work.output.file.CreateNew(work.dir, leaf, mode))) {
      OutputOpened(work);
      return true;
    }
    work.modeSet = false;
    if (errno != EEXIST) {
      archive_.SetSkipDetail(SystemError(errno));
      Skipped(work, skCreateFailed, work.fname);
      return false;
    }
  }
  struct stat existing {};
  const platform::TEntryKind kind = platform::EntryKindAt(work.dir->Get(), leaf, &existing);
  const std::string asked = work.fname;
  const bool replace = SettleExisting(work, kind, existing);
  if (work.fname != asked) return std::nullopt;
  if (!replace) {
    Skipped(work, skFileExists, work.fname);
    return false;
  }
  if (!valid) archive_.SetSkipDetail(SystemError(EINVAL));
  if (!valid || (file && !CreateDestination(work, kind, existing))) {
    Skipped(work, skCreateFailed, work.fname);
    return false;
  }
  return true;
}

// Turns what decoding found into events and counts; true when the entry is
// to be tried again with a new password.
bool TExtractRun::Conclude(TEntryWork& work) {
  const TZipHeaderInfo& e = work.entry;
  const bool file = work.output.kind == TEntryOutput::TKind::File;
  // The 2-byte verifier lets one wrong password in 65,536 through, and the
  // data it decrypts fails the code just as damaged data does: the code
  // cannot tell which, so the message names both.
  if (!work.authentic) {
    archive_.SetSkipDetail("wrong password or damaged entry");
    Skipped(work, skDamaged, e.FullName());
    return false;
  }
  if (DataIsGood(work)) {
    if (work.output.kind == TEntryOutput::TKind::Link && !PlaceLink(work)) {
      Skipped(work, skUnsafeLink, work.fname);
      return false;
    }
    if (options_.onData) options_.onData(work.index, work.output.memory);
    archive_.EndEntry(work.index, work.fname);
    ++resultCount_;
    return false;
  }
  bool retry = false;
  if (!work.failure.empty() && archive_.HasEntryErrorHandler()) {
    archive_.EntryError(work.index, work.failure);
  } else if (e.IsEncrypted() && !work.aes && !work.strong) {
    std::string newPassword = password_;
    archive_.AskPassword(work.index, e.FullName(), newPassword);
    if (newPassword != password_) {
      TakePassword(newPassword);
      retry = true;
    } else {
      archive_.Skipping(skWrongPassword, e.FullName(), work.index);
    }
  } else {
    archive_.BadCrc(work.crc, e.CRC32, work.index);
  }
  if (file) work.output.file.Remove();
  return retry;
}

std::optional<TSkipReason> WorkOutCoding(TEntryWork& work, const std::string& localExtra,
                                         std::string& detail) {
  const TZipHeaderInfo& e = work.entry;
  work.method = e.CompressionMethod;
  if (IsStrong(e)) {
    // The directory's 0x0017 field names what the header will: refusals
    // by name come before any password is asked for.
    const std::string_view extra =
        e.CentralExtra().empty() ? std::string_view(localExtra) : e.CentralExtra();
    const auto field =
        FindStrongField(reinterpret_cast<const uint8_t*>(extra.data()), extra.size());
    if (field && !(detail = StrongFieldRefusal(*field)).empty()) return skUnsupportedEncryption;
  }
  if (e.IsEncrypted() && e.CompressionMethod == kAesMethod) {
    work.aesField =
        FindAesField(reinterpret_cast<const uint8_t*>(localExtra.data()), localExtra.size());
    if (!work.aesField) {
      detail = "AES encryption without a valid 0x9901 field is not supported";
      return skUnsupportedEncryption;
    }
    work.method = work.aesField->method;
  }
  if (!CanDecode(work.method)) {
    detail = UnsupportedMethodText(work.method);
    return skUnsupportedMethod;
  }
  return std::nullopt;
}

void SetUpEncryption(TEntryWork& work) {
  TZipHeaderInfo& e = work.entry;
  if (IsStrong(e)) return;  // the header says its size (TryStrongPassword)
  const size_t overhead = work.aesField ? AesOverhead(work.aesField->strength)
                                        : static_cast<size_t>(kEncryptionHeaderSize);
  work.headerSize = static_cast<int64_t>(
      work.aesField ? AesSaltSize(work.aesField->strength) + kAesVerifierSize : overhead);
  e.CompressedSize =
      e.CompressedSize >= overhead ? e.CompressedSize - static_cast<uint32_t>(overhead) : 0;
}

std::optional<TSkipReason> ReadStrongHeader(TStream& stream, TEntryWork& work,
                                            std::string& detail) {
  if (work.strong) return std::nullopt;
  const uint64_t packed = work.entry.CompressedSize;
  uint8_t start[2 + kMaxStrongIv + 4];
  stream.Seek(work.dataStart, soBeginning);
  uint16_t ivSize = 0;
  uint64_t size = 0;
  if (packed >= 2 && stream.Read(start, 2) == 2) {
    ivSize = std::min<uint16_t>(GetU16(start), kMaxStrongIv);
    if (packed >= 6u + ivSize && stream.Read(start + 2, ivSize + 4) == ivSize + 4)
      size = uint64_t{6} + ivSize + GetU32(start + 2 + ivSize);
  }
  // Sizes are checked before anything is set aside for the header.
  if (size == 0 || size > packed || size > kMaxStrongHeaderSize) {
    detail = "its strong encryption header is damaged (size out of range)";
    return skDamaged;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::memcpy(bytes.data(), start, 6u + ivSize);
  const auto rest = static_cast<int64_t>(size - 6 - ivSize);
  if (stream.Read(bytes.data() + 6 + ivSize, rest) != rest) {
    detail = "its strong encryption header is cut short";
    return skDamaged;
  }
  TStrongParse parsed = ParseStrongHeader(bytes.data(), bytes.size());
  if (!parsed.header) {
    detail = parsed.refusal;
    return parsed.unsupported ? skUnsupportedEncryption : skDamaged;
  }
  const size_t block = StrongBlockSize(parsed.header->algorithm);
  const uint64_t encrypted = packed - size;
  if (encrypted < block || encrypted % block != 0) {
    detail = "its encrypted data is not a whole number of cipher blocks";
    return skDamaged;
  }
  // The padding is read from the last block before decoding, which must
  // then lie in the same file.
  if (static_cast<uint64_t>(stream.Size() - work.dataStart) < packed) {
    detail = "PKWARE strong encryption of an entry that spans volumes is not supported";
    return skUnsupportedEncryption;
  }
  work.strong = std::make_unique<TStrongHeader>(std::move(*parsed.header));
  work.strongPacked = encrypted;
  work.headerSize = static_cast<int64_t>(size);
  return std::nullopt;
}

// The password opens VData; then the last block gives the padding, which
// the compressed size leaves out.
static bool TryStrongPassword(TStream& stream, TEntryWork& work, const std::string& password) {
  std::string detail;
  if (ReadStrongHeader(stream, work, detail)) return false;
  const TStrongHeader& h = *work.strong;
  auto chain = std::make_unique<TStrongDecryptor>();
  if (!chain->Start(password, h)) return false;
  const size_t block = chain->BlockSize();
  uint8_t tail[32];
  const uint64_t lastAt = work.strongPacked - block;
  const int64_t from = work.dataStart + work.headerSize + static_cast<int64_t>(lastAt);
  if (lastAt == 0) {
    std::memcpy(tail, h.vdata.data() + h.vdata.size() - block, block);
    stream.Seek(from, soBeginning);
    if (stream.Read(tail + block, static_cast<int64_t>(block)) != static_cast<int64_t>(block))
      return false;
  } else {
    stream.Seek(from - static_cast<int64_t>(block), soBeginning);
    if (stream.Read(tail, static_cast<int64_t>(2 * block)) != static_cast<int64_t>(2 * block))
      return false;
  }
  chain->DecryptDetached(tail, tail + block);
  // Padding that is not there means damage after a password that passed
  // the check: the data is read without it, and the CRC-32 tells.
  const size_t pad = StrongPadding(tail + block, block);
  work.entry.CompressedSize = work.strongPacked - (pad == 0 ? 0 : pad);
  work.cipher = std::make_unique<TStrongCipher>(std::move(chain));
  return true;
}

// The 12-byte header must decrypt to the entry's check byte, or for AES the
// key derived from the salt must give the stored verifier.
bool TryPassword(TStream& stream, TEntryWork& work, const std::string& password) {
  const TZipHeaderInfo& e = work.entry;
  if (IsStrong(e)) return TryStrongPassword(stream, work, password);
  uint8_t header[32];
  stream.Seek(work.dataStart, soBeginning);
  if (stream.Read(header, work.headerSize) != work.headerSize)
    throw EFatalUnzipError("Premature end of file reached");
  if (work.aesField) {
    auto aes = std::make_unique<TWinZipAes>();
    if (!aes->StartDecrypt(password, work.aesField->strength, header, header + work.headerSize - 2))
      return false;
    auto cipher = std::make_unique<TAesCipher>(std::move(aes));
    work.aes = cipher.get();
    work.cipher = std::move(cipher);
    return true;
  }
  TZipCrypt keys;
  if (!keys.CheckPassword(password, header, PasswordCheckByte(e.Flags, e.CRC32, e.DosDateTime)))
    return false;
  work.cipher = std::make_unique<TZipCryptCipher>(keys);
  return true;
}

// Works out how the entry's data is coded and whether the engine can decode
// it; returns the reason to skip it when not, with SkipDetail saying why.
std::optional<TSkipReason> TExtractRun::SettleCoding(TEntryWork& work,
                                                     const std::string& localExtra) {
  std::string detail;
  std::optional<TSkipReason> refusal = WorkOutCoding(work, localExtra, detail);
  if (refusal) archive_.SetSkipDetail(std::move(detail));
  return refusal;
}

// The password check; a handler may offer other passwords for as long as it
// likes. Leaves the cipher for the data in the work.
bool TExtractRun::CheckEntryPassword(TEntryWork& work) {
  SetUpEncryption(work);
  for (;;) {
    if (TryPassword(Stream(), work, password_)) return true;
    std::string newPassword = password_;
    if (!archive_.AskPassword(work.index, work.entry.FullName(), newPassword)) return false;
    if (newPassword == password_) return false;
    TakePassword(newPassword);
  }
}

// Whether a new file for the entry can be created with the mode it keeps
// (then mode says which), so that no change of mode is needed after
// writing: the umask must be known and leave that mode whole, and no default
// ACL of the folder may take its place.
bool TCreationModes::For(const TZipHeaderInfo& e, const std::shared_ptr<platform::TFd>& dir,
                         mode_t& mode) {
  if (!settings_.retainAttributes) return false;
  // A file that keeps its created mode needs nothing, whatever made that mode.
  if (!HasOwnMode(e) && !(e.ExternalAttributes & platform::faReadOnly)) return true;
  if (!umask_ || !FolderTakesUmask(dir)) return false;
  const mode_t kept = KeptMode(e, 0666 & ~*umask_, settings_.keepSpecialBits);
  // Set-id bits go on after writing: the kernel may drop them from a new
  // file, and writing to a file takes them off.
  if ((kept & *umask_) || (kept & ~static_cast<mode_t>(0777))) return false;
  mode = kept;
  return true;
}

bool TCreationModes::FolderTakesUmask(const std::shared_ptr<platform::TFd>& dir) {
  if (dir != aclCheckedDir_) {
    aclCheckedDir_ = dir;
    aclFree_ = !platform::HasDefaultAcl(dir->Get());
  }
  return aclFree_;
}

// Decides about what is at the destination (kind and st, as EntryKindAt
// found it); true when it may be replaced.
bool TExtractRun::SettleExisting(TEntryWork& work, platform::TEntryKind kind,
                                 const struct stat& existing) {
  if (options_.overwriteMode == Always || kind == platform::TEntryKind::None) return true;
  switch (options_.overwriteMode) {
    case Prompt: {
      return archive_.ConfirmOverwrite(work.index, work.fname, work.entry.FileName());
    }
    case ifNewer:
    case ifOlder: {
      auto entryTime = work.entry.LocalDateTime();
      TDateTime fileTime = DateTimeOf(existing);
      if (!entryTime) return false;
      return options_.overwriteMode == ifNewer ? *entryTime > fileTime : *entryTime < fileTime;
    }
    default:
      return false;
  }
}

// Opens the output file that replaces what is at the entry's name (kind and
// st, as EntryKindAt found it) once it is complete. A file, a hard link, a
// link or special file at the name is replaced (never written through or
// to), a directory refused, a read-only file replaced only when
// ReplaceReadOnly allows it.
bool TExtractRun::CreateDestination(TEntryWork& work, platform::TEntryKind kind,
                                    const struct stat& st) {
  const std::string leaf = ExtractFileName(work.fname);
  // The old file is replaced by name, never changed: its mode stays.
  if (kind == platform::TEntryKind::Regular && !(st.st_mode & S_IWUSR) &&
      !options_.replaceReadOnly) {
    archive_.SetSkipDetail("the file is read-only");
    return false;
  }
  if (!work.output.file.Create(work.dir, leaf, kind)) {
    archive_.SetSkipDetail(SystemError(errno));
    return false;
  }
  // The file that takes an old one's place keeps its permissions, unless
  // the entry's own mode replaces them.
  if (kind == platform::TEntryKind::Regular) ::fchmod(work.output.file.Handle(), st.st_mode & 0777);
  OutputOpened(work);
  return true;
}

// What an opened output file needs of the run's thread: its name for
// messages, and the time it gets.
void TExtractRun::OutputOpened(TEntryWork& work) {
  work.output.name = work.fname;
  work.modTime = ModTimeOf(work.entry);
}

int64_t TExtractRun::ModTimeOf(const TZipHeaderInfo& e) const {
  return e.ModTime ? *e.ModTime : localTimes_.FromDos(ClampDosDateTime(e.DosDateTime));
}

// ---- Destination paths -------------------------------------------------------------

// The destination itself may be reached through links (the user named it);
// everything below it is opened without following any.
void TExtractRun::OpenDestinationRoot() {
  const std::string& destDir = options_.destDir;
  if (!destDir.empty() && !DirectoryExists(destDir) && !ForceDirectories(destDir))
    throw ECantWriteUCF("Cannot create the destination directory " + destDir + ": " +
                        SystemError(errno));
  root_ = platform::OpenDirectory(destDir);
  if (!root_.Valid())
    throw ECantWriteUCF("Cannot open the destination directory " + destDir + ": " +
                        SystemError(errno));
}

// Opens (creating) the directory path of an output file into dir. Below the
// destination no component may be a symbolic link; a place that an
// OnStartUnZip handler chose outside it is taken as given. The directory of
// the entry before is used again while the path is the same: the run never
// puts a link where a directory is, and an open directory stays the one that
// was checked whatever is renamed around it.
bool TExtractRun::OpenEntryDirectory(const std::string& path, std::shared_ptr<platform::TFd>& dir) {
  if (lastDir_ && path == lastDirPath_) {
    dir = lastDir_;
    return true;
  }
  const std::string& base = paths_.Root();
  bool below =
      path.compare(0, base.size(), base) == 0 && (!base.empty() || path.empty() || path[0] != '/');
  platform::TFd opened;
  bool created = false;
  if (below) {
    opened = platform::OpenDirectoryBeneath(root_.Get(), std::string_view(path).substr(base.size()),
                                            true, [this, &created](std::string_view made) {
                                              created = true;
                                              // Only the folders of folder entries are noted: a
                                              // path of 32,000 levels would otherwise keep every
                                              // one of its prefixes.
                                              if (folderEntries_.count(made))
                                                madeFolders_.emplace(made);
                                            });
  } else {
    if (!DirectoryExists(path)) ForceDirectories(path);
    opened = platform::OpenDirectory(path);
  }
  if (!opened.Valid()) {
    archive_.SetSkipDetail(SystemError(errno));
    return false;
  }
  dir = std::make_shared<platform::TFd>(std::move(opened));
  if (created && parallel_) parallel_->FolderMade(path.substr(base.size()));
  // Only a directory below the destination is kept: one that an
  // OnStartUnZip handler named outside it is the handler's business.
  if (below) {
    lastDirPath_ = path;
    lastDir_ = dir;
  }
  return true;
}

// Keeps the mode and time of a folder entry that leads to destDir, a
// folder below the destination, for StampFolders.
void TExtractRun::NoteFolder(const TZipHeaderInfo& e, const std::string& destDir) {
  std::string path = FolderBelowRoot(destDir);
  if (path.empty()) return;
  const int64_t time =
      e.ModTime ? *e.ModTime : localTimes_.FromDos(ClampDosDateTime(e.DosDateTime));
  std::optional<mode_t> mode;
  if (options_.retainAttributes) mode = FolderMode(e, options_.keepSpecialBits);
  folders_.push_back(TFolderStamp{std::move(path), mode, time});
}

// A folder's path relative to the destination, without a trailing '/';
// empty for the destination itself (which keeps its own mode and time) and
// for a place outside it.
std::string TExtractRun::FolderBelowRoot(const std::string& destDir) const {
  const std::string& base = paths_.Root();
  if (destDir.compare(0, base.size(), base) != 0) return {};
  std::string path = destDir.substr(base.size());
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Gives the folders this run made the mode and time of their entries, once
// every file is written: the deepest first, so that a folder made
// read-only or unsearchable never stands in the way of one inside it. Each
// is opened as every output directory is, without following a link.
void TExtractRun::StampFolders() noexcept {
  std::stable_sort(
      folders_.begin(), folders_.end(),
      [](const TFolderStamp& a, const TFolderStamp& b) { return Depth(a.path) > Depth(b.path); });
  for (const TFolderStamp& folder : folders_) {
    if (!madeFolders_.count(folder.path)) continue;
    platform::TFd fd = platform::OpenDirectoryBeneath(root_.Get(), folder.path, false);
    if (!fd.Valid()) continue;
    if (folder.mode) ::fchmod(fd.Get(), *folder.mode);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(folder.modTime);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::futimens(fd.Get(), times);
  }
  folders_.clear();
}

// Makes the link the entry describes in the entry's directory, or says why
// not in SkipDetail.
bool TExtractRun::PlaceLink(const TEntryWork& work) {
  const std::string& target = work.output.linkTarget;
  const std::string rel = paths_.RelativeToRoot(work.fname);
  if (!LinkTargetStaysInside(paths_.Root(), ExtractFilePath(rel), target, madeLinks_)) {
    archive_.SetSkipDetail("link to " + target + " leads outside the destination");
    return false;
  }
  const TZipHeaderInfo& e = work.entry;
  const int64_t seconds = e.ModTime ? *e.ModTime : localTimes_.FromDos(e.DosDateTime);
  if (!MakeSymlinkAt(work.dir->Get(), ExtractFileName(work.fname), target, seconds)) {
    archive_.SetSkipDetail("cannot create link: " + SystemError(errno));
    return false;
  }
  madeLinks_.insert(rel);
  return true;
}

// ---- What the run's own chain asks -------------------------------------------------

void TExtractRun::CheckCancel() {
  archive_.ThrowIfCancelled();
}

void TExtractRun::Advance(uint64_t entryDone, uint64_t entrySize, int count) {
  bytesDone_ += count;
  archive_.Progress(static_cast<int64_t>(entryDone), static_cast<int64_t>(entrySize), bytesDone_,
                    totalBytes_);
  archive_.ThrowIfCancelled();
}

bool TExtractRun::MakeRoom() {
  return parallel_ && parallel_->Abandon();
}

TStream& TExtractRun::Stream() {
  TStream* stream = archive_.Stream();
  if (!stream) throw EFatalUnzipError("The archive is no longer open");
  return *stream;
}

bool TExtractRun::HasVolumes() const {
  return archive_.HasVolumes();
}

TStream& TExtractRun::NextVolume() {
  return archive_.SwitchToDisk(archive_.CurrentDisk() + 2);
}

}  // namespace tarvex
