// SPDX-License-Identifier: MIT
#include "zip/vodizora.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/format/entry_text.h"
#include "zip/format/extra_fields.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/io/joined_stream.h"

namespace tarvex {

// The reader component's own state: the archive name and destination, entry access by index,
// comments read on demand, and the opening, reloading and closing of the archive file.
// OpenArchiveFile opens the stream (a split set at its last volume, numbered parts as one joined
// stream) and loads the directory when there is no list yet or when the file's modification stamp
// has changed. ReleaseArchiveFile and CloseUnlessKept drop the stream again unless KeepZipOpen or
// a hold keeps it. Entries are reached through viewList_, which is either masterList_ itself or a
// sorted copy that the component owns. The default disk handler works on the sender, so a handler
// copied by Assign still acts on the component that raises the event.
TVODIzOra::TVODIzOra() : host_(std::make_shared<THost>()) {
  // The default handler works on the component that raises the event, not
  // on this one: Assign copies it to other components, which may outlive
  // this one.
  OnGetNextDisk = [](TVODIzOra& sender, int nextDisk, std::string& fname) {
    sender.DefaultDiskRequest(sender, nextDisk, fname);
  };
}

void TVODIzOra::SetHost(std::shared_ptr<THost> host) {
  // A null host is replaced by a fresh default THost, so host_ is never null; CancelRequested, the
  // dialogs and the busy cursor all call through it unchecked.
  host_ = host ? std::move(host) : std::make_shared<THost>();
}

bool TVODIzOra::CancelRequested() const {
  return cancel_.load() || host_->CancelRequested();
}

TVODIzOra::~TVODIzOra() {
  // A destructor must not throw, so a failure while closing is swallowed here.
  try {
    CloseArchive();
  } catch (...) {
  }
}

// ---- Properties -------------------------------------------------------------

void TVODIzOra::SetZipName(const std::string& value) {
  if (value == zipName_) return;
  std::string name = value;
  // A trailing '?' asks the host for the file instead. For example, "/data/?" becomes "/data/",
  // and the dialog starts there if that directory exists, else at "/".
  if (!name.empty() && name.back() == '?') {
    name.pop_back();
    std::string dir = ExtractFilePath(name);
    std::string chosen = DirectoryExists(dir) ? dir : "/";
    if (!host_->OpenFileDialog("Open a Zip File",
                               "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar "
                               "Files (*.JAR)|*.jar|All Files (*.*)|*.*",
                               chosen))
      throw EUserCanceled("User canceled setting zip file name.");
    name = chosen;
  }
  // A new name drops everything tied to the old archive (lists, stamp, end record, stream, rebuild
  // flag), so the next OpenArchiveFile reads the directory afresh.
  zipName_ = name;
  splitSetLast_.clear();
  ReleaseLists();
  archiveStamp_ = 0;
  endRecord_.Clear();
  archiveStream_.reset();
  directoryRebuilt_ = false;
}

void TVODIzOra::SetDestDir(const std::string& value) {
  std::string dir = value;
  if (dir == "?") {
    dir = DirectoryExists(destDir_) ? destDir_ : platform::CurrentDirectory();
    if (!host_->SelectDirectory("Select Destination Directory", dir))
      throw EUserCanceled("User canceled Set Desination Directory");
  }
  // One trailing '/' is removed, but the root stays as it is: "/tmp/" gives "/tmp", while "/" is
  // kept.
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  destDir_ = dir;
}

void TVODIzOra::SetRootDir(const std::string& value) {
  // A non-empty root always ends with '/': "a/b" is stored as "a/b/".
  rootDir_ = value.empty() || value.back() == '/' ? value : value + "/";
}

// ---- Lists and accessors ---------------------------------------------------------

void TVODIzOra::ReleaseLists() {
  // The view list is owned here only when it is a sorted copy made by ShowInOrder; masterList_
  // frees itself through its unique_ptr.
  if (viewList_ && viewList_ != masterList_.get()) delete viewList_;
  viewList_ = nullptr;
  masterList_.reset();
  entryDamage_.clear();
  // Selection marks live in the entries just freed, so their count starts again at zero.
  selectedCount_ = 0;
}

int TVODIzOra::EntryCount() const {
  return masterList_ ? masterList_->Count() : 0;
}

void TVODIzOra::CheckIndex(int i) const {
  if (i < 0 || i >= EntryCount()) throw EListError(Format("Index %d is out of range", i));
}

TZipHeaderInfo& TVODIzOra::EntryAt(int i) const {
  CheckIndex(i);
  // The index counts in view order, so the same index names a different entry after the sort mode
  // changes.
  return *viewList_->Get(i);
}

const TZipHeaderInfo& TVODIzOra::Entry(int i) const {
  return EntryAt(i);
}
std::string TVODIzOra::EntryName(int i) const {
  return std::string(EntryAt(i).FileName());
}
std::string TVODIzOra::EntryPath(int i) const {
  return std::string(EntryAt(i).DirectoryName());
}
std::string TVODIzOra::EntryFullName(int i) const {
  return EntryAt(i).FullName();
}
uint64_t TVODIzOra::EntryCompressedSize(int i) const {
  return EntryAt(i).CompressedSize;
}
uint64_t TVODIzOra::EntrySize(int i) const {
  return EntryAt(i).UncompressedSize;
}
bool TVODIzOra::EntrySelected(int i) const {
  return EntryAt(i).Selected != 0;
}

TDateTime TVODIzOra::EntryDateTime(int i) const {
  auto value = EntryAt(i).LocalDateTime();
  // An entry whose stored date gives no value reports the current time.
  return value ? *value : Now();
}

void TVODIzOra::SetEntrySelected(int i, bool value) {
  TZipHeaderInfo& e = EntryAt(i);
  // The counter moves only on a real change, so selecting an entry twice counts it once.
  if ((e.Selected != 0) == value) return;
  e.Selected = value ? 1 : 0;
  selectedCount_ += value ? 1 : -1;
}

void TVODIzOra::CloseUnlessKept() {
  // The stream stays open when KeepZipOpen is set, while a hold is active, or in any multi-volume
  // mode.
  if (!KeepZipOpen && !archiveHeld_ && GetMultiMode() == mmNone) archiveStream_.reset();
}

std::string TVODIzOra::EntryComment(int i) {
  TZipHeaderInfo& e = EntryAt(i);
  // A zero length means there is no comment, and a cached comment is returned without touching the
  // file.
  if (e.CommentLength == 0) return {};
  if (e.Comment()) return *e.Comment();
  try {
    OpenArchiveFile();
    TZipHeaderInfo& entry = EntryAt(i);  // the directory may have been read again
    uint8_t h[kCentralHeaderSize];
    archiveStream_->Seek(static_cast<int64_t>(entry.CentralRecordOffset), soBeginning);
    archiveStream_->ReadBuffer(h, kCentralHeaderSize);
    // The fixed central record is followed by the name and the extra field, whose lengths sit at
    // offsets 28 and 30; the comment comes after them, with its length at offset 32.
    archiveStream_->Seek(GetU16(h + 28) + GetU16(h + 30), soCurrent);
    std::string text(GetU16(h + 32), '\0');
    archiveStream_->ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    // Caching through SetEntryComment sets CommentModified; restoring the saved flag keeps a mere
    // read from counting as an edit.
    bool modified = endRecord_.CommentModified;
    SetEntryComment(i, text);
    endRecord_.CommentModified = modified;
    CloseUnlessKept();
    return text;
  } catch (...) {
    // The stream is released on failure just as on success, and the error is then passed on.
    CloseUnlessKept();
    throw;
  }
}

std::string TVODIzOra::EntryCommentText(int i) {
  std::string raw = EntryComment(i);
  if (raw.empty()) return raw;
  const TZipHeaderInfo& e = EntryAt(i);
  return DecodeEntryText(raw, e.Flags, e.VersionMadeBy >> 8, e.CentralExtra(), kExtraUnicodeComment,
                         Charset);
}

// The format gives a comment 16 bits of length: a longer one is refused
// before anything changes rather than stored cut short.
static void CheckCommentLength(const std::string& text) {
  if (text.size() > 0xFFFF)
    throw ECommentTooLong("The comment is " + std::to_string(text.size()) +
                          " bytes long; a zip comment holds at most 65535");
}

void TVODIzOra::SetEntryComment(int i, const std::string& text) {
  CheckCommentLength(text);
  TZipHeaderInfo& e = EntryAt(i);
  std::string current = e.Comment().value_or("");
  // This returns early only when the text is the same, its emptiness matches the stored length,
  // and a non-empty comment is already cached. For example, an unread comment of length 5 set to
  // "" goes on as a removal.
  if (current == text && (e.CommentLength == 0) == text.empty() && (text.empty() || e.Comment()))
    return;
  e.SetComment(text.empty() ? std::nullopt : std::optional<std::string>(text));
  endRecord_.CommentModified = true;
}

std::string TVODIzOra::ArchiveComment() {
  if (endRecord_.CommentLength == 0) return {};
  if (endRecord_.Comment()) return *endRecord_.Comment();
  try {
    OpenArchiveFile();
    std::string text(endRecord_.CommentLength, '\0');
    archiveStream_->Seek(endRecord_.CommentOffset, soBeginning);
    // A comment cut short by the end of the file keeps what is there.
    text.resize(static_cast<size_t>(std::max<int64_t>(
        0, archiveStream_->Read(text.data(), static_cast<int64_t>(text.size())))));
    // As for entry comments, caching the text read must not mark the archive comment as edited.
    bool modified = endRecord_.CommentModified;
    SetArchiveComment(text);
    endRecord_.CommentModified = modified;
    CloseUnlessKept();
    return text;
  } catch (...) {
    CloseUnlessKept();
    throw;
  }
}

std::string TVODIzOra::ArchiveCommentText() {
  return DecodeArchiveComment(ArchiveComment(), Charset);
}

void TVODIzOra::SetArchiveComment(const std::string& text) {
  CheckCommentLength(text);
  // A comment not read yet is only known to be empty by its length: taking
  // it for "" would let a removal pass for done.
  const bool unchanged = endRecord_.Comment() ? *endRecord_.Comment() == text
                                              : text.empty() && endRecord_.CommentLength == 0;
  if (unchanged) return;
  endRecord_.SetComment(text.empty() ? std::nullopt : std::optional<std::string>(text));
  endRecord_.CommentModified = true;
}

int64_t TVODIzOra::ArchiveSize() {
  // Without a name there is nothing to open, and the size is 0.
  if (zipName_.empty()) return 0;
  try {
    OpenArchiveFile();
    int64_t size = archiveStream_->Size();
    CloseUnlessKept();
    return size;
  } catch (...) {
    CloseUnlessKept();
    throw;
  }
}

// ---- Opening and closing -----------------------------------------------------------

int64_t TVODIzOra::FileStamp(const std::string& name) const {
  struct stat st;
  // A failed stat gives 0, the same value as a cleared stamp.
  if (::stat(name.c_str(), &st) != 0) return 0;
  // The stamp is the modification time in nanoseconds, so even a rewrite within the same second
  // shows as a change.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The parts of an archive cut by 7-Zip are read as one stream. Our own
// block files and other multi-volume sets are not: their last volume's end
// record names its disk.
std::unique_ptr<TLFNFileStream> TVODIzOra::OpenArchiveStream() {
  const std::vector<std::string> parts = NumberedParts(zipName_);
  joinedParts_ = false;
  if (!parts.empty()) {
    TFileStream last(parts.back(), fmOpenRead | fmShareDenyWrite);
    TEndCentral end;
    // The parts are joined unless the last one has an end record naming a disk other than 0; one
    // with no end record found is joined too.
    joinedParts_ = !(end.Locate(last) && end.ThisDisk != 0);
    // Block files NAME.001, NAME.002, ... as this program wrote them before
    // it wrote split sets as Info-ZIP does: a volume set whose last file
    // holds the end record, so any of them opens the set there.
    if (!joinedParts_) zipName_ = parts.back();
  }
  // Joined parts are read through a TJoinedStream under the original name and are opened without
  // FlushFilesOnClose.
  if (joinedParts_)
    return std::make_unique<TLFNFileStream>(std::make_unique<TJoinedStream>(parts), zipName_,
                                            StreamBufferSize);
  return std::make_unique<TLFNFileStream>(zipName_, StreamBufferSize, FlushFilesOnClose,
                                          fmOpenRead | fmShareDenyWrite);
}

void TVODIzOra::OpenArchiveFile() {
  if (!archiveStream_) {
    // Any volume of an Info-ZIP or WinZip split set opens the set at its
    // last volume, which holds the end record.
    if (!masterList_) zipName_ = SplitSetLastVolume(zipName_);
    archiveStream_ = OpenArchiveStream();
  }
  if (!masterList_) {
    LoadDirectory(*archiveStream_);
    return;
  }
  // A stream that is already open but whose file changed is opened anew and its directory
  // reloaded, so any entry reference taken before this call may be stale.
  if (FileStamp(zipName_) != archiveStamp_) {
    // The file changed on disk (perhaps replaced by a rewrite): read it anew.
    archiveStream_ = OpenArchiveStream();
    LoadDirectory(*archiveStream_);
  }
}

void TVODIzOra::ReleaseArchiveFile() {
  if (!KeepZipOpen && !archiveHeld_) archiveStream_.reset();
}

void TVODIzOra::ReadDirectory() {
  // A read of its own may be cancelled; one inside a write reads the
  // archive just committed and must finish.
  directoryCancellable_ = runDepth_ == 0;
  // The flag is reset on every way out of the method, including exceptions.
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{directoryCancellable_};
  for (;;) {
    host_->SetBusyCursor(true);
    try {
      OpenArchiveFile();
    } catch (EIncompleteZip&) {
      host_->SetBusyCursor(false);
      archiveStream_.reset();
      if (OnInCompleteZip) continue;
      return;
    } catch (...) {
      // Any other failure closes the whole archive, which also clears the name, before the error
      // propagates.
      CloseArchive();
      host_->SetBusyCursor(false);
      throw;
    }
    break;
  }
  ReleaseArchiveFile();
  host_->SetBusyCursor(false);
}

void TVODIzOra::CloseArchive() {
  archiveStream_.reset();
  ReleaseLists();
  directoryWarnings_.clear();
  directoryNotes_.clear();
  endRecord_.Clear();
  directoryRebuilt_ = false;
  archiveStamp_ = 0;
  numberOfDisks_ = 1;
  SetMultiMode(mmNone);
  zipName_.clear();
  splitSetLast_.clear();
  joinedParts_ = false;
}

void TVODIzOra::ApplySortMode(TZipSortMode mode) {
  // The view is rebuilt before SortMode is stored, so a failure while sorting leaves the old mode
  // recorded.
  ShowInOrder(mode);
  SortMode = mode;
}

void TVODIzOra::ShowInOrder(TZipSortMode mode) {
  if (viewList_ && viewList_ != masterList_.get()) delete viewList_;
  viewList_ = masterList_.get();
  // ByNone, or no list at all, uses the master list directly; any other mode builds a sorted copy
  // that accepts duplicate names.
  if (mode != ByNone && masterList_) {
    auto view = std::make_unique<TSortedZip>(dupAccept, false);
    view->SortMode = mode;
    view->AddAllSorted(masterList_->Items());
    viewList_ = view.release();
  }
}

std::string TVODIzOra::NameKey(const std::string& name) const {
  return IgnoreCase ? LowerCase(name) : name;
}

int DefaultThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, and that gives 1; larger counts
  // are capped at 64, the same upper bound SetThreads enforces.
  return cores == 0 ? 1 : static_cast<int>(std::min(cores, 64u));
}

void TVODIzOra::SetThreads(int value) {
  // For example, 0 becomes 1 and 100 becomes 64.
  threads_ = std::clamp(value, 1, 64);
}

void TVODIzOra::Assign(const TVODIzOra& o) {
  // Settings, handlers and the host are copied, but not the stream or the lists, so the copy loads
  // its own directory on its first OpenArchiveFile.
  zipName_ = o.zipName_;
  threads_ = o.threads_;
  destDir_ = o.destDir_;
  rootDir_ = o.rootDir_;
  SortMode = o.SortMode;
  RecreateDirs = o.RecreateDirs;
  OverwriteMode = o.OverwriteMode;
  filesList_.Assign(o.filesList_);
  DoAll = o.DoAll;
  IncompleteZipMode = o.IncompleteZipMode;
  KeepZipOpen = o.KeepZipOpen;
  DoProcessMessages = o.DoProcessMessages;
  RetainAttributes = o.RetainAttributes;
  ReplaceReadOnly = o.ReplaceReadOnly;
  Charset = o.Charset;
  IgnoreCase = o.IgnoreCase;
  WildcardStyle = o.WildcardStyle;
  OnStartUnZipInfo = o.OnStartUnZipInfo;
  OnFilePercentDone = o.OnFilePercentDone;
  OnTotalPercentDone = o.OnTotalPercentDone;
  OnStartUnZip = o.OnStartUnZip;
  OnEndUnZip = o.OnEndUnZip;
  OnPromptForOverwrite = o.OnPromptForOverwrite;
  OnSkippingFile = o.OnSkippingFile;
  OnBadPassword = o.OnBadPassword;
  OnBadCRC = o.OnBadCRC;
  OnInCompleteZip = o.OnInCompleteZip;
  OnGetNextDisk = o.OnGetNextDisk;
  OnUnZipComplete = o.OnUnZipComplete;
  OnEntryError = o.OnEntryError;
  // The host is shared, not copied: both components then report progress and ask their questions
  // through the same object.
  host_ = o.host_;
}

}  // namespace tarvex
