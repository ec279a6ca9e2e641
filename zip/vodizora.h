// SPDX-License-Identifier: MIT
// TVODIzOra: the archive reader component. It holds the name of the current
// archive, the open archive file, the end record and the entry lists; reads
// the central directory when asked and whenever the file changed on disk;
// answers questions about entries by index; and extracts or tests entries.
// The writer component derives from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/datetime.h"
#include "base/stringlist.h"
#include "fsutil/wildcard.h"
#include "zip/format/sorted_zip.h"
#include "zip/format/zip_records.h"
#include "zip/io/buffer_stream.h"

namespace tarvex {

enum TUZOverwriteMode : uint8_t { Prompt = 0, Always, Never, ifNewer, ifOlder };
enum TIncompleteZipMode : uint8_t { izAssumeMulti = 0, izAssumeBad, izAssumeNotAZip };
enum TMultiMode : uint8_t { mmNone = 0, mmSpan, mmBlocks };
// skCreateFailed and the last three come with a text (SkipDetail): the
// system's reason the file could not be created, or the method or the
// encryption, or that the data failed its authentication code.
enum TSkipReason : uint8_t {
  skWrongPassword = 0,
  skFileExists,
  skOpenFailed,
  skCreateFailed,
  skUnsupportedMethod,
  skUnsupportedEncryption,
  skDamaged,
  skUnsafeLink  // a link leading outside the destination, or a path through a link
};

class THost;
class TVODIzOra;
struct TExtractOptions;

// One thread per core, as the system reports them (1 when it cannot tell).
int DefaultThreadCount();

// How an entry's data is coded (EntryCoding).
struct TEntryCoding {
  uint16_t method = 0;     // the method that decodes the data (AES: the one inside)
  std::string encryption;  // "none", "ZipCrypto", "AES-256 (AE-2)", "PKWARE strong"
};

using TStartUnzipInfo =
    std::function<void(TVODIzOra& Sender, int NumFiles, int64_t TotalBytes, bool& StopNow)>;
using TFilePercentDone = std::function<void(TVODIzOra& Sender, int Percent)>;
using TTotalPercentDone = std::function<void(TVODIzOra& Sender, int Percent)>;
using TStartUnZipEvent =
    std::function<void(TVODIzOra& Sender, int FileIndex, std::string& FName, bool& Skip)>;
using TEndUnZipEvent =
    std::function<void(TVODIzOra& Sender, int FileIndex, const std::string& FName)>;
using TPromptForOverwrite =
    std::function<void(TVODIzOra& Sender, bool& OverWriteIt, int FileIndex, std::string& FName)>;
using TSkippingFile = std::function<void(TVODIzOra& Sender, TSkipReason Reason,
                                         const std::string& FName, int FileIndex, bool& Retry)>;
using TBadPassword =
    std::function<void(TVODIzOra& Sender, int FileIndex, std::string& NewPassword)>;
using TBadCRC =
    std::function<void(TVODIzOra& Sender, uint32_t CalcCRC, uint32_t StoredCRC, int FileIndex)>;
using TIncompleteZip = std::function<void(TVODIzOra& Sender, TIncompleteZipMode& IncompleteMode)>;
using TGetNextDisk = std::function<void(TVODIzOra& Sender, int NextDisk, std::string& FName)>;
using TUnZipComplete = std::function<void(TVODIzOra& Sender, int FileCount)>;
// A damaged entry: Message says what is wrong and ends with the entry's name.
using TEntryError =
    std::function<void(TVODIzOra& Sender, int FileIndex, const std::string& Message)>;

class TVODIzOra {
 public:
  TVODIzOra();
  virtual ~TVODIzOra();
  TVODIzOra(const TVODIzOra&) = delete;
  TVODIzOra& operator=(const TVODIzOra&) = delete;

  // ---- Properties -------------------------------------------------------
  int ThisVersion() const { return 222; }
  void SetThisVersion(int) {}  // any assignment stores 222
  const std::string& ZipName() const { return zipName_; }
  // A value ending in "?" asks the user through the open-file dialog.
  virtual void SetZipName(const std::string& value);
  const std::string& DestDir() const { return destDir_; }
  // "?" asks the user through the directory dialog; one trailing '/' is removed.
  void SetDestDir(const std::string& value);
  const std::string& RootDir() const { return rootDir_; }
  void SetRootDir(const std::string& value);  // stored with a trailing '/'
  TStringList& FilesList() { return filesList_; }
  void SetFilesList(const TStringList& list) { filesList_.Assign(list); }

  TZipSortMode SortMode = ByNone;  // takes effect at the next directory read
  bool RecreateDirs = false;
  TUZOverwriteMode OverwriteMode = Prompt;
  bool DoAll = false;
  TIncompleteZipMode IncompleteZipMode = izAssumeMulti;
  bool KeepZipOpen = false;
  // Kept for callers that set it; the engine never pumps a window's events
  // (a program keeps its window alive by running the component on a worker
  // thread), so it has no effect.
  bool DoProcessMessages = true;
  bool RetainAttributes = true;
  // Restored modes keep their set-user-id, set-group-id and sticky bits
  // (unzip's -K); without it they are dropped, as they are by unzip.
  bool KeepSpecialBits = false;
  bool ReplaceReadOnly = false;
  bool FlushFilesOnClose = false;
  // While set, a test run (TestEntry, TestEveryEntry) hands the data of each
  // entry it decodes on to this stream as well, entry after entry in archive
  // order with nothing between them (extract --stdout); such a run decodes
  // on one thread. An entry that fails its check has gone out all the same,
  // as far as it was decoded: the run's events say which.
  TStream* TestOutput = nullptr;
  std::string Password;
  // The archive is read through a buffer of this size. 64 KiB: with 8 KiB,
  // reading a 1 GB entry took 131,072 read calls.
  int StreamBufferSize = 65536;
  // Legacy code page of names and comments that carry no UTF-8 mark (see
  // platform/charset.h); empty means code page 437. Takes effect at the next
  // directory read.
  std::string Charset;
  // Names given in FilesList match stored names case-sensitively, as Linux
  // compares file names, unless this is set.
  bool IgnoreCase = false;
  // The pattern language of FilesList, ExcludeList and NoCompressList
  // (fsutil/wildcard.h): the component's own with angle-bracket sets, unless
  // a caller chooses the Unix one of zip and unzip, as the programs do for
  // patterns their users type.
  TWildcardStyle WildcardStyle = TWildcardStyle::AngleSets;

  // ---- Events -----------------------------------------------------------
  TStartUnzipInfo OnStartUnZipInfo;
  TFilePercentDone OnFilePercentDone;
  TTotalPercentDone OnTotalPercentDone;
  TStartUnZipEvent OnStartUnZip;
  TEndUnZipEvent OnEndUnZip;
  TPromptForOverwrite OnPromptForOverwrite;
  TSkippingFile OnSkippingFile;
  TBadPassword OnBadPassword;
  TBadCRC OnBadCRC;
  TIncompleteZip OnInCompleteZip;
  TGetNextDisk OnGetNextDisk;
  TUnZipComplete OnUnZipComplete;
  // Raised instead of OnBadCRC when an entry fails for a reason the reader
  // can name (a damaged header, data beyond its declared size, ...); without
  // a handler such entries go to OnBadCRC as before.
  TEntryError OnEntryError;

  // ---- Directory and entries ---------------------------------------------
  void ReadDirectory();
  int EntryCount() const;
  std::string EntryName(int i) const;
  std::string EntryPath(int i) const;
  std::string EntryFullName(int i) const;
  TDateTime EntryDateTime(int i) const;
  uint64_t EntryCompressedSize(int i) const;
  uint64_t EntrySize(int i) const;
  // The comment as stored (bytes an entry carried over keeps), and as text:
  // read by the same rule as names (flag bit 11, a matching Unicode Comment
  // block, UTF-8 from a Unix host, else the legacy code page).
  std::string EntryComment(int i);
  std::string EntryCommentText(int i);
  // Raises ECommentTooLong for a comment over 65,535 bytes (nothing changes).
  void SetEntryComment(int i, const std::string& text);
  void SetEntrySelected(int i, bool value);
  bool EntrySelected(int i) const;
  // The whole record of entry i (view-list order), for callers that need
  // fields the accessors do not give (method, flags, CRC, attributes).
  const TZipHeaderInfo& Entry(int i) const;
  // The method and encryption of entry i; reads the local header of an AES
  // entry (entry_coding.cpp).
  TEntryCoding EntryCoding(int i);
  std::string ArchiveComment();
  std::string ArchiveCommentText();
  // Raises ECommentTooLong for a comment over 65,535 bytes (nothing changes).
  void SetArchiveComment(const std::string& text);
  int64_t ArchiveSize();
  int SelectedCount() const { return selectedCount_; }
  const TEndCentral& EndRecord() const { return endRecord_; }
  bool DirectoryRebuilt() const { return directoryRebuilt_; }
  // The archive is read from the numbered parts 7-Zip cut it into.
  bool IsJoinedSet() const { return joinedParts_; }
  // What the last directory read had to work around (offsets shifted, the
  // directory rebuilt from local headers, ...); empty for a sound archive.
  const std::vector<std::string>& DirectoryWarnings() const { return directoryWarnings_; }
  // What the last directory read adjusted without finding damage (bytes in
  // front of the archive that its offsets do not count): worth saying, but
  // the archive is sound.
  const std::vector<std::string>& DirectoryNotes() const { return directoryNotes_; }
  // Why entry i cannot be trusted, as found while reading the directory;
  // empty for an entry without known damage.
  std::string EntryDamage(int i) const;
  int CurrentDisk() const { return currentDisk_; }
  int NumberOfDisks() const { return numberOfDisks_; }
  void SetNumberOfDisks(int n) { numberOfDisks_ = n; }

  virtual bool GetCheckDiskLabels() const { return checkDiskLabels_; }
  virtual void SetCheckDiskLabels(bool value) { checkDiskLabels_ = value; }
  virtual TMultiMode GetMultiMode() const { return multiMode_; }
  virtual void SetMultiMode(TMultiMode value) { multiMode_ = value; }

  void CloseArchive();
  void OpenArchiveFile();
  void ReleaseArchiveFile();
  void ApplySortMode(TZipSortMode mode);

  // ---- Host --------------------------------------------------------------
  // What answers the questions no event handler is assigned for, hears the
  // progress and may cancel (zip/host.h). Each component has its own; the
  // default is headless. nullptr restores the default.
  void SetHost(std::shared_ptr<THost> host);
  THost& Host() const { return *host_; }
  const std::shared_ptr<THost>& SharedHost() const { return host_; }

  // ---- Cancelling ---------------------------------------------------------
  // Asks the run under way (or the next one, when none is) to stop at its
  // next read or write; it then throws EUserCanceled. The request stays until
  // the outermost run ends. Safe from another thread and in a signal
  // handler: it only stores to a lock-free atomic.
  void Cancel() { cancel_.store(true); }
  // Also true while the host asks for a cancel.
  bool CancelRequested() const;
  // The flag itself, for a signal handler that the caller installs.
  std::atomic<bool>& CancelFlag() { return cancel_; }

  // ---- Threads ------------------------------------------------------------
  // How many threads a run may spread its work over (1 to 64; by default one
  // per core). The result never depends on it: an archive written with any
  // number of threads is byte for byte the one a single thread writes, and
  // events are raised on the caller's thread, in archive order.
  int Threads() const { return threads_; }
  void SetThreads(int value);

  // ---- Extraction ---------------------------------------------------------
  int ExtractFiles();
  int ExtractSelected();
  bool TestEntry(int index);
  // Tests every entry not tested yet in one pass; the number that passed.
  int TestEveryEntry();
  // Decodes entry index into data, through every check a test makes (sizes,
  // CRC-32, password, authentication code): true when it passed them, and
  // only then does data hold the bytes (none for a folder). Why it failed
  // comes through the events, as for a test (OnSkippingFile with
  // SkipDetail, OnBadCRC, OnEntryError). Nothing is written to disk, and no
  // Selected mark is used.
  bool ReadEntryData(int index, std::vector<uint8_t>& data);
  // Why the last entry skipped for an unsupported method or encryption, or
  // for failed authentication, was skipped: "unsupported compression method
  // 98 (PPMd)"; for skCreateFailed the system's error text.
  const std::string& SkipDetail() const { return skipDetail_; }

  // ---- Volumes ------------------------------------------------------------
  // Closes the current volume and opens volume n (1-based) through
  // OnGetNextDisk; returns the new archive stream.
  TStream* SwitchToDisk(int n);
  void DefaultDiskRequest(TVODIzOra& Sender, int NextDisk, std::string& FName);
  bool VolumeLabelMatches(int n);
  bool ScanLocalHeaders();

  // Copies the settings, event handlers and host of another reader.
  void Assign(const TVODIzOra& other);

 protected:
  // Shows the entries in the order mode gives without making it the
  // SortMode (ApplySortMode does both).
  void ShowInOrder(TZipSortMode mode);
  void LoadDirectory(TStream& stream);
  void ReleaseLists();
  void CheckIndex(int i) const;
  TZipHeaderInfo& EntryAt(int i) const;
  void CloseUnlessKept();
  void ReadCentralDirectory(TStream*& stream, bool configMode);
  int64_t DirectoryEnd(bool configMode) const;
  bool CountMayHaveWrapped() const;
  void PresizeMasterList();
  bool MoreRecords(int64_t read, TStream& stream, int64_t dirEnd) const;
  bool LocateConfigFile(std::unique_ptr<TLFNFileStream>& config);
  void HandleMissingEnd();
  void CheckDirectoryExtent();
  // Reads a Zip64 end record that lies on an earlier volume than its
  // locator; returns the archive stream, open on the last volume again.
  TStream* ReadZip64OnEarlierVolume(TStream& stream);
  // Integrity checks (integrity.cpp).
  void CheckDirectoryIntegrity(TStream& stream, int64_t delta, bool configMode);
  void CheckEntries(bool configMode);
  void CheckCentralExtent(TStream& stream, int64_t delta);
  void MarkDamaged(const TZipHeaderInfo* entry, const std::string& message);
  std::string DamageOf(const TZipHeaderInfo* entry) const;
  void ReportEntryError(int index, const std::string& message);
  void RefuseEncryptedDirectory(TStream& stream);
  // Refuses a directory whose Zip64 end record asks for the version that
  // encrypts it.
  void RefuseEncryptedDirectoryVersion(uint16_t versionNeeded);
  std::string ConfigFileName() const;
  int64_t FileStamp(const std::string& name) const;
  // The form in which names are compared: as they are, or lower-cased when
  // IgnoreCase is set.
  std::string NameKey(const std::string& name) const;
  std::unique_ptr<TLFNFileStream> OpenArchiveStream();

  // Throws EUserCanceled when a cancel was asked for.
  void ThrowIfCancelled() const;
  // Called for each record or scanned block while the directory is read:
  // a directory read of its own stops there when a cancel was asked for,
  // and the request is used up (a read that ends without meeting it leaves
  // it for the run that follows).
  void CheckDirectoryCancel();
  // Counts nested runs (a test inside a repair, say); the cancel request is
  // dropped when the outermost one ends, so a cancel that arrives just before
  // a run still stops it.
  class TRunScope {
   public:
    explicit TRunScope(TVODIzOra& owner) : owner_(owner) { ++owner_.runDepth_; }
    ~TRunScope() {
      if (--owner_.runDepth_ == 0) owner_.cancel_.store(false);
    }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;

   private:
    TVODIzOra& owner_;
  };

  // Keeps the archive file open, whatever KeepZipOpen says, while a run
  // reads it (a handler asking for a comment would close it otherwise).
  class TArchiveHold {
   public:
    explicit TArchiveHold(TVODIzOra& owner) : owner_(owner) { ++owner_.archiveHeld_; }
    ~TArchiveHold() { --owner_.archiveHeld_; }
    TArchiveHold(const TArchiveHold&) = delete;
    TArchiveHold& operator=(const TArchiveHold&) = delete;

   private:
    TVODIzOra& owner_;
  };

  // Extraction (extract.cpp); the run itself is an object of its own
  // (zip/read/extract_run.h), spread over threads by TParallelExtraction.
  // A run is made from options (zip/read/extract_options.h) taken from the
  // settings as they are when it starts; no setting is changed for it.
  // The run reaches the component only through TRunArchive
  // (zip/read/run_archive.h), which says what it may see and do.
  friend class TRunArchive;
  TExtractOptions RunOptions(bool testMode) const;
  int ExtractToDisk(bool selectionMode);
  int RunExtraction(const TExtractOptions& options);

  std::string zipName_;
  std::string destDir_;
  std::string rootDir_;
  TStringList filesList_;

  std::unique_ptr<TLFNFileStream> archiveStream_;
  TEndCentral endRecord_;
  std::unique_ptr<TSortedZip> masterList_;
  TSortedZip* viewList_ = nullptr;  // the master list itself, or an owned separate list
  int64_t archiveStamp_ = 0;        // modification time of the file when read (ns)
  int currentDisk_ = 0;
  int numberOfDisks_ = 1;
  bool checkDiskLabels_ = true;
  TMultiMode multiMode_ = mmNone;
  int selectedCount_ = 0;
  bool directoryRebuilt_ = false;
  bool repairMark_ = false;
  int64_t offsetDelta_ = 0;
  // The last volume of an Info-ZIP or WinZip split set being read (other
  // volumes are named after it), and whether 7-Zip parts are read as one.
  std::string splitSetLast_;
  bool joinedParts_ = false;  // prefix not accounted for by the stored offsets
  std::shared_ptr<THost> host_;
  std::atomic<bool> cancel_{false};
  int threads_ = DefaultThreadCount();
  static_assert(std::atomic<bool>::is_always_lock_free, "Cancel() is called from signal handlers");
  int runDepth_ = 0;
  int archiveHeld_ = 0;                // see TArchiveHold
  bool directoryCancellable_ = false;  // see ReadDirectory
  std::vector<std::string> directoryWarnings_;
  std::vector<std::string> directoryNotes_;
  // Damage found while reading the directory, by entry of the master list.
  std::unordered_map<const TZipHeaderInfo*, std::string> entryDamage_;
  std::string skipDetail_;
};

}  // namespace tarvex
