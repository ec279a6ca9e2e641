// SPDX-License-Identifier: MIT
// TZORAzi: the archive writer. It derives from the reader and adds the
// operation that creates and rewrites archives: CompressFiles gathers the
// files named in FilesList (wildcards expanded by the directory search),
// decides for each old entry whether to keep or replace it, compresses the
// new files (deflate or stored, optionally encrypted) and writes the central
// directory.
//
// An existing archive is not modified in place. A rewrite goes to a
// temporary file that replaces the archive only after the whole run has
// succeeded; any failure (a write error, a cancel, a source file that changed
// while it was read, a limit of the classic format) deletes the temporary
// file and leaves the archive byte for byte as it was. Only where the
// archive's folder admits no new file, and the caller allows it
// (RewriteInPlace), is the archive overwritten where it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/stringlist.h"
#include "zip/codec/codec.h"
#include "zip/codec/deflate.h"
#include "zip/crypto/zipcrypt.h"
#include "zip/io/archive_lock.h"
#include "zip/vodizora.h"
#include "zip/write/entry_encoder.h"
#include "zip/write/rewrite_plan.h"

namespace tarvex {

// Raised when an entry's data outgrows the header laid out for it (a file
// that grew past 4 GiB while it was zipped); the run ends before the archive
// on disk is touched.
TARVEX_EXCEPTION(EZipLimitExceeded);
// Raised when the files named match nothing that could be added: no archive
// is created or changed (zip's "Nothing to do!").
TARVEX_EXCEPTION(ENothingToDo);
// Raised when a new name for an entry cannot be stored (empty, absolute,
// with a "." or ".." part) or is taken by another entry: nothing is written.
TARVEX_EXCEPTION(EBadEntryName);

// The archive's folder admits no new file, so the new archive cannot be made
// beside it and renamed over it, and RewriteInPlace is not set; the archive
// was not touched.
class EFolderNotWritable : public EFCreateError {
 public:
  using EFCreateError::EFCreateError;
};

enum TZipAction : uint8_t { zaUpdate = 0, zaReplace, zaFreshen };
// How new files are encrypted while a password is set.
enum class TEncryption : uint8_t { ZipCrypto = 0, Aes128, Aes192, Aes256 };
enum TUpdateAction : uint8_t { udReplace = 0, udKeep };
// A file or folder named or found that is not added as it is on disk. All
// but Changed leave it out of the archive.
enum class TSourceProblem : uint8_t {
  UnreadableFolder,  // cannot be listed: whatever it holds is missing
  SpecialFile,       // a pipe, socket or device: reading it would block or never end
  DanglingLink,      // a symbolic link that leads nowhere
  Vanished,          // gone between being found and being read
  Changed,           // changed while it was read: stored as read, with that size and CRC
};
// The words for a problem ("cannot be read", ...).
const char* SourceProblemText(TSourceProblem problem);

// Volume settings of the writer. mmBlocks writes a split set of fixed-size
// parts as Info-ZIP does (NAME.z01, NAME.z02, ..., NAME last); mmSpan asks
// for each next volume through OnGetNextDisk (there are no removable-disk
// labels on Linux, so WriteDiskLabels and CheckDiskLabels have no effect
// here).
struct TMultiZipInfo {
  TMultiMode MultiMode = mmNone;
  int64_t BlockSize = 1457600;          // every block after the first
  int64_t FirstBlockSize = 1457600;     // the first block
  int64_t SaveOnFirstDisk = 0;          // bytes left free on the first volume (mmSpan)
  bool SaveZipInfoOnFirstDisk = false;  // write NAME.zfc after a multi-volume run
  bool CheckDiskLabels = true;
  bool WriteDiskLabels = true;
};

class TZORAzi;
class TVolumeWriter;
class TMemoryStream;

// Headers of an entry kept from an old archive, with its original name bytes.
void WriteKeptLocal(TStream& out, TZipHeaderInfo& entry, const std::string& raw);
void WriteKeptCentral(TStream& out, const TZipHeaderInfo& entry, const std::string& raw);

using TStartZipInfo = std::function<void(TZORAzi& Sender, int NumFiles, int64_t TotalBytes,
                                         TEndCentral& EndCentralRecord, bool& StopNow)>;
using TStartZip = std::function<void(TZORAzi& Sender, const std::string& FName,
                                     TZipHeaderInfo& ZipHeader, bool& Skip)>;
using TEndZip =
    std::function<void(TZORAzi& Sender, const std::string& FName, int64_t UncompressedSize,
                       int64_t CompressedSize, int64_t CurrentZipSize)>;
using TUpdateEvent = std::function<void(TZORAzi& Sender, TUpdateAction UDAction, int FileIndex)>;
using TDeleteEntry = std::function<void(TZORAzi& Sender, const std::string& FName, bool& Skip)>;
using TNoSuchFile = std::function<void(TZORAzi& Sender, const std::string& FName)>;
using TRecursingFile = std::function<void(TZORAzi& Sender, const std::string& FName)>;
using TSourceProblemEvent =
    std::function<void(TZORAzi& Sender, const std::string& FName, TSourceProblem Problem)>;
using TDisposeFile = std::function<void(TZORAzi& Sender, const std::string& FName, bool& Skip)>;
using TZipComplete = std::function<void(TZORAzi& Sender, int FileCount)>;
using TPrepareNextDisk = std::function<void(TZORAzi& Sender, int DiskNum)>;
// Repair keeps an encrypted entry it could not check (no password, or not
// the one it was encrypted with) when its data is all there.
using TUncheckedEntry = std::function<void(TZORAzi& Sender, int FileIndex)>;
// Told when the run creates a temporary file (live true) and when that file
// is gone again (renamed into place or deleted), so that a program can
// remove it should the process be ended by a signal in between.
using TTemporaryFile = std::function<void(const std::string& Path, bool Live)>;

// What the last run did to the archive.
struct TRewriteSummary {
  std::string Archive;   // the file written (links resolved)
  int Added = 0;         // new entries
  int Replaced = 0;      // entries replaced by a newer file
  int Removed = 0;       // entries removed on request
  int Dropped = 0;       // damaged entries left out
  int Kept = 0;          // entries copied unchanged
  bool Created = false;  // there was no file of that name before
  bool Written = false;  // false: nothing changed, the file was not touched
  // A failed rewrite in place: where the complete new archive was kept, and
  // whether the archive had begun to be overwritten (and may be damaged).
  std::string KeptCopy;
  bool MayBeDamaged = false;
};

class TZORAzi : public TVODIzOra {
 public:
  TZORAzi();
  ~TZORAzi() override;

  // ---- Properties -------------------------------------------------------
  // 0 stores, 1 to 9 compress, 10 to 12 are deflate's slowest and smallest
  // (other methods take them as 9).
  static constexpr int kHighestPackLevel = 12;
  int PackLevel() const { return packLevel_; }
  void SetPackLevel(int value);  // clamped to 0..kHighestPackLevel
  bool Recurse = false;
  bool Dispose = false;
  bool StorePaths() const { return storePaths_; }
  void SetStorePaths(bool value);
  bool RelativePaths() const { return relativePaths_; }
  void SetRelativePaths(bool value);
  bool StoreVolumes() const { return storeVolumes_; }
  void SetStoreVolumes(bool value);
  TZipAction ZipAction = zaUpdate;
  TMultiZipInfo& MultiZipInfo() { return multiZipInfo_; }
  void SetMultiZipInfo(const TMultiZipInfo& value) { multiZipInfo_ = value; }
  bool Store83Names = false;
  // The folder of the archive that new files go into, as a stored name
  // ending in a backslash ("docs\\"); their stored names, paths and all,
  // follow it. Empty: the top of the archive.
  std::string ArchiveFolder;
  std::string TempPath;
  // Where the archive's folder is not writable (the archive itself is), the
  // new archive cannot replace it by a rename. Set, the run writes it to
  // TempPath and copies it over the archive in place, keeping it until the
  // copy has been read back equal (a failure names where it was kept);
  // clear, such a rewrite is refused with EFolderNotWritable.
  bool RewriteInPlace = false;
  bool SkipIfArchiveBitNotSet = false;
  bool ResetArchiveBitOnZip = false;
  TStringList& ExcludeList() { return excludeList_; }
  void SetExcludeList(const TStringList& list) { excludeList_.Assign(list); }
  TStringList& NoCompressList() { return noCompressList_; }
  void SetNoCompressList(const TStringList& list) { noCompressList_.Assign(list); }
  // A folder met while recursing gets an entry of its own, with its mode
  // and time (Info-ZIP's default): without one an empty folder is lost.
  bool AddDirEntriesOnRecurse = true;
  // Names found in a folder are added in byte order, not in the order the
  // file system lists them, so that two copies of a tree give the same
  // archive.
  bool SortNames = false;
  // Times later than this (seconds since 1970) are stored as this, for
  // archives that come out the same whenever they are made
  // (SOURCE_DATE_EPOCH).
  std::optional<int64_t> LatestTime;
  // Stores a symbolic link as a link entry (Unix mode S_IFLNK, the target as
  // its data), as `zip -y` does, instead of the file or directory it points
  // to; a linked directory is then not descended into.
  bool StoreSymLinks = false;
  // The compression method of new files. Deflate is the engine's own; the
  // others come from their libraries. Whatever the method, a file that does
  // not get smaller is stored.
  TWriteMethod Method = TWriteMethod::Deflate;
  // A Password encrypts new files with traditional zip encryption unless an
  // AES strength is chosen here.
  TEncryption Encryption = TEncryption::ZipCrypto;
  // With more than one thread, bytes of finished entries that may wait in
  // memory for their turn to be written; beyond it they wait in unnamed
  // temporary files in the archive's directory. 0: 4 MiB per thread.
  int64_t BufferLimit = 0;
  // Where the random bytes of encryption headers and AES salts come from;
  // empty: libcrypto's generator. A fixed source makes two runs comparable
  // byte for byte (tests do that).
  std::function<void(uint8_t* bytes, size_t count)> RandomSource;

  void SetZipName(const std::string& value) override;

  // ---- Events -----------------------------------------------------------
  TStartZipInfo OnStartZipInfo;
  TStartZip OnStartZip;
  TEndZip OnEndZip;
  TUpdateEvent OnUpdate;
  TDeleteEntry OnDeleteEntry;
  TNoSuchFile OnNoSuchFile;
  TRecursingFile OnRecursingFile;
  // A file or folder that is not added whole (see TSourceProblem); files
  // that cannot be opened are told through OnSkippingFile.
  TSourceProblemEvent OnSourceProblem;
  TDisposeFile OnDisposeFile;
  TZipComplete OnZipComplete;
  TPrepareNextDisk OnPrepareNextDisk;
  TTemporaryFile OnTemporaryFile;
  TUncheckedEntry OnUncheckedEntry;

  // How long a run waits for another process to finish with the archive.
  double LockWaitSeconds = 5;
  // Takes the archive's lock now, for a caller that reads the archive
  // before it asks for the rewrite; the runs then use this lock. Raises
  // EArchiveInUse.
  void LockArchive();
  void UnlockArchive() { lock_.reset(); }
  const TRewriteSummary& LastSummary() const { return summary_; }

  // ---- Operations -------------------------------------------------------
  // Adds the files of FilesList to ZipName; the number of files added.
  int CompressFiles();
  // Writes a new archive of the files of FilesList to out, front to back:
  // out is never read, sought or written again (standard output, a pipe).
  // ZipName is not read or written. A split set cannot be streamed
  // (EZipLimitExceeded). The number of files added (zorazi_stream.cpp).
  int CompressFilesToStream(TStream& out);
  int ProcessArchive();
  // Writes a changed archive or entry comment.
  void SaveModifiedArchive();
  bool Busy() const { return busy_; }

  // Copies the settings and handlers of another writer (and of its reader).
  void Assign(const TZORAzi& other);

  // Writes stub + configuration block + the archive of FilesList to
  // archiveName, marked executable; the number of files added
  // (zorazi_sfx.cpp).
  int MakeSelfExtractor(const std::string& stubName, const std::string& archiveName, int blockSize,
                        const uint8_t* block);
  // Removes the selected entries, or those FilesList names; the number
  // removed (zorazi_delete.cpp).
  int RemoveEntries();
  // Gives entries new names (see TEntryRename); every entry is copied as it
  // is stored, its data untouched. The number of entries renamed; a from
  // that names no entry raises ENothingToDo, a name that cannot be stored
  // or is taken EBadEntryName (zorazi_rename.cpp).
  int RenameEntries(const std::vector<TEntryRename>& renames);
  // Rebuilds a damaged archive from its intact entries into repairedName;
  // the number of entries written (zorazi_repair.cpp).
  int RepairArchive(const std::string& damagedName, const std::string& repairedName);

 protected:
  // Every operation that writes the archive hands its plan to a run
  // (zip/write/rewrite_run.h): the number of files added (of entries
  // removed, for a removal).
  int Rewrite(TRewritePlan plan);
  friend class TRewriteRun;

  // What runs read of the settings.
  // The file a run writes: destination, or the archive when it is empty
  // (zorazi_output.cpp).
  std::string OutputTarget(const std::string& destination = {}) const;
  std::string TemporaryDirectory() const;
  void RemoveAbandonedFiles(const std::string& target) const;
  // Everything in front of the first old entry.
  int64_t PrefixSize() const;
  // Stored names and the lists of patterns (zorazi_gather.cpp).
  bool WantsDirectoryEntry(const std::string& folder) const;
  void StampSourceTime(TZipHeaderInfo& entry, int64_t unixTime) const;
  bool ListMatches(const TStringList& list, const std::string& fileName) const;
  std::string StoredDirectory(const std::string& fileName) const;
  std::string StoredNameOf(const std::string& fileName) const;
  // The codec side of one file (zorazi_codec.cpp): the settings it is
  // encoded with, and what encryption adds to its headers.
  TEncodeSettings EncodeSettingsFor(const std::string& sourceName);
  void StartFileEntry(TZipHeaderInfo& entry);
  uint8_t AesStrength() const;
  bool UsesAes() const { return !Password.empty() && Encryption != TEncryption::ZipCrypto; }
  void AddAesField(TZipHeaderInfo& entry);
  void FinishAesEntry(TZipHeaderInfo& entry);
  void CheckCancel();

  // Repair's rewrite of the entries that passed their test into dest
  // (zorazi_repair.cpp).
  int Rebuild(const std::string& dest, TDamagedEntries damaged);
  int KeepUntestableEntries(TDamagedEntries& damaged);
  int64_t EntryDataStart(const TZipHeaderInfo& entry);
  bool PasswordOpens(const TZipHeaderInfo& entry, int64_t dataStart);
  // Multi-volume writing (zorazi_span.cpp): the archive is written whole to
  // a temporary file and then laid out over the volumes.
  void CheckVolumeSettings() const;
  // Drops the directory the run adopted: the set is read anew from its
  // volumes, where its offsets are.
  void ForgetVolumeDirectory();
  void FinishVolumes(TVolumeWriter& vol, const std::vector<uint8_t>& directory,
                     TMemoryStream& record);
  void SaveConfigFile(const std::vector<uint8_t>& directory, TMemoryStream& record);

 private:
  int packLevel_ = 6;
  bool storePaths_ = false;
  bool relativePaths_ = false;
  bool storeVolumes_ = false;
  TMultiZipInfo multiZipInfo_;
  TStringList excludeList_;
  TStringList noCompressList_;
  bool busy_ = false;
  std::unique_ptr<TDeflateBuffers> deflateBuffers_;
  std::unique_ptr<TArchiveLock> lock_;
  TRewriteSummary summary_;
};

}  // namespace tarvex
