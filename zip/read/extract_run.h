// SPDX-License-Identifier: MIT
// One extraction or test run: the object ExtractFiles, ExtractSelected,
// TestEntry and TestEveryEntry create, which lives as long as the run and
// owns all its state (the destination, the totals, the links made, the
// entry under way). The component keeps only its settings and the archive.
//
// Each entry goes through three steps:
//   Prepare   on the run's thread: checks the local header, works out the
//             destination, raises OnStartUnZip, asks about an existing file
//             and the password, opens the output file
//   Decode    its data through the chain of stages (extract_stages.h) of a
//             TEntryDecoder
//   Conclude  on the run's thread again: the size, CRC-32 and authentication
//             checks become events, counts and, for a failed entry, a
//             removed file
// Questions and events all belong to the first and last step, so the middle
// one may run on another thread (extract_parallel.h) while the run goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/beneath.h"
#include "platform/filetimes.h"
#include "zip/crypto/winzip_aes.h"
#include "zip/format/zip_records.h"
#include "zip/read/extract_options.h"
#include "zip/read/extract_paths.h"
#include "zip/read/extract_stages.h"
#include "zip/read/extract_state.h"
#include "zip/read/run_archive.h"
#include "zip/vodizora.h"

namespace tarvex {

class TParallelExtraction;

// One entry between its Prepare and its Conclude.
struct TEntryWork {
  // Every member has an initializer: a constructor of our own spares the
  // zero-filling of the whole record that make_unique's value-initialization
  // does first otherwise (once per entry; it showed in tests of many small
  // entries).
  TEntryWork() {}  // NOLINT(modernize-use-equals-default)

  int index = -1;
  TZipHeaderInfo entry;                // a copy; CompressedSize without the encryption overhead
  std::string fname;                   // the destination as events name it (empty when testing)
  std::shared_ptr<platform::TFd> dir;  // the directory it goes into
  int64_t dataStart = -1;
  int64_t headerSize = 0;  // encryption header in front of the data
  uint16_t method = 0;     // the method that decodes the data (AES: the one inside)
  std::optional<TAesField> aesField;
  // PKWARE strong encryption: the decryption header, and the encrypted
  // bytes behind it (the data and its padding).
  std::unique_ptr<TStrongHeader> strong;
  uint64_t strongPacked = 0;
  std::unique_ptr<TEntryCipher> cipher;
  TAesCipher* aes = nullptr;  // the cipher, when it is AES
  TEntryOutput output;
  // The time the file gets, worked out on the run's thread: the local-time
  // conversion of a DOS date reads the time zone, which is no business of
  // the workers.
  int64_t modTime = 0;
  bool modeSet = false;    // the file was created with the mode it keeps
  bool madeAhead = false;  // a worker made and wrote its file (extract_parallel.h)

  // What decoding found.
  bool completed = false;  // the decoder ran to its end
  bool authentic = true;   // the AES code matched (or there was none)
  uint32_t crc = 0;
  uint64_t written = 0;
  std::string failure;  // a reason the reader can name, or empty
};

// An entry decoded ahead of its turn (extract_parallel.h): what decoding
// found, and the output in the pieces the decoder gave it, in memory or, for
// a file made ahead, in that file.
struct TDecoded {
  int64_t dataStart = -1;
  std::string password;  // the password it was decoded with
  bool completed = false;
  bool authentic = true;
  uint32_t crc = 0;
  uint64_t written = 0;
  std::string failure;
  std::vector<uint32_t> pieces;
  std::vector<uint8_t> memory;  // empty when testing
  // A file made ahead: a worker created fname (leaf in dir) as a new file
  // and wrote it; it is there still when its data was good (kept). The run
  // either takes it as the entry's output or removes it.
  bool madeFile = false;
  bool kept = false;
  std::string fname;
  std::shared_ptr<platform::TFd> dir;
  std::string leaf;
};

// Whether the entry's data decoded whole, of its size and with its CRC-32.
bool DataIsGood(const TEntryWork& work);
// Removes a file made ahead that the run did not take.
void DropMadeFile(TDecoded& made) noexcept;
// Whether name is a name a file can have in a folder.
bool ValidFileName(const std::string& name);

// How an entry's data is coded, from its record and its local extra field;
// the reason to skip it (with detail saying why) when the engine cannot
// decode it.
std::optional<TSkipReason> WorkOutCoding(TEntryWork& work, const std::string& localExtra,
                                         std::string& detail);
// Sets the size of the encryption header and takes it off the compressed size.
void SetUpEncryption(TEntryWork& work);
// Reads the encryption header at the data's start and checks password
// against it; on success the work holds the cipher for the data.
bool TryPassword(TStream& stream, TEntryWork& work, const std::string& password);
// Reads the decryption header of a PKWARE strong encryption entry into the
// work; the reason to skip the entry (with detail) when it cannot be used.
std::optional<TSkipReason> ReadStrongHeader(TStream& stream, TEntryWork& work, std::string& detail);

// How output files are finished.
struct TOutputSettings {
  bool retainAttributes = true;
  bool flushOnClose = false;
  bool keepSpecialBits = false;
};

TOutputSettings OutputSettingsOf(const TExtractOptions& options);

// The modes new output files are created with, for one thread: the umask
// of the process, read when the run starts, and whether the folder last
// asked about has no default ACL that would overrule it.
class TCreationModes {
 public:
  explicit TCreationModes(TOutputSettings settings) : settings_(settings) {}
  void SetUmask(std::optional<mode_t> umask) { umask_ = umask; }
  std::optional<mode_t> Umask() const { return umask_; }
  // Whether a new file for e in dir can be created with the mode it keeps
  // (then mode says which), so that no change of mode is needed after
  // writing.
  bool For(const TZipHeaderInfo& e, const std::shared_ptr<platform::TFd>& dir, mode_t& mode);

 private:
  bool FolderTakesUmask(const std::shared_ptr<platform::TFd>& dir);

  const TOutputSettings settings_;
  std::optional<mode_t> umask_;
  std::shared_ptr<platform::TFd> aclCheckedDir_;
  bool aclFree_ = false;
};

// A folder entry's mode and time, kept until every file of the run is
// written: a folder made read-only, or stamped with its time, before its
// files would refuse them or take a new time from them.
struct TFolderStamp {
  std::string path;  // relative to the destination, without a trailing '/'
  std::optional<mode_t> mode;
  int64_t modTime = 0;
};

// The chain of stages of one thread: volume source, decryption, the method's
// decoder, sink, over one ExtractionState.
class TEntryDecoder {
 public:
  TEntryDecoder(TVolumeAccess& volumes, TStageControl& control, TOutputSettings settings);
  TEntryDecoder(const TEntryDecoder&) = delete;
  TEntryDecoder& operator=(const TEntryDecoder&) = delete;

  // Runs the entry's data through the chain and fills in what decoding
  // found; a complete output file gets its date and mode and is closed.
  // What ends the run (cancel, a write error, a lost volume) passes, with
  // the output file removed.
  void Decode(TEntryWork& work);
  // The same for an entry decoded ahead: its output goes on in the pieces
  // the decoder gave, with the progress and cancel checks of each.
  void Replay(TEntryWork& work, const TDecoded& decoded);

 private:
  bool AesCodeMatches(TEntryWork& work);
  void FinishOutput(TEntryWork& work);

  TVolumeAccess& volumes_;
  const TOutputSettings settings_;
  ExtractionState state_;
  TVolumeSource source_;
  TDecryptStage decrypt_;
  TExtractSink sink_;
};

class TExtractRun final : private TStageControl, private TVolumeAccess {
 public:
  TExtractRun(TRunArchive archive, const TExtractOptions& options);
  ~TExtractRun() override;
  TExtractRun(const TExtractRun&) = delete;
  TExtractRun& operator=(const TExtractRun&) = delete;

  // Marks the entries the options take, raises OnStartUnZipInfo and
  // extracts them; the number that came out right.
  int Run();
  // Extracts (tests) one entry, again while a new password asks for it.
  // ahead: the entry's data decoded ahead of its turn, when it was.
  void ExtractEntry(int index, TDecoded* ahead = nullptr);
  int ResultCount() const { return resultCount_; }

 private:
  friend class TParallelExtraction;

  int MarkEntries();
  void TakePassword(const std::string& password);
  bool RunsInParallel(int numFiles) const;
  TEntryWork* Prepare(int index, TDecoded* ahead);
  bool TakeMadeFile(TEntryWork& work, TDecoded* ahead);
  void ReplayMadeFile(TEntryWork& work, TDecoded& made);
  void NameChanged();
  // Where the entry goes when no handler says otherwise: its file (for a
  // folder entry, its folder with a trailing '/').
  std::string DefaultDestination(const TZipHeaderInfo& e) const;
  // Whether a worker may make the entry's file ahead of its turn: a plain
  // file of a size that may wait, going below the destination; fname and
  // dirRel (its folder relative to the destination) say where.
  bool MayMakeAhead(const TZipHeaderInfo& e, const std::string& fname, std::string& dirRel) const;
  // The time the entry's file gets.
  int64_t ModTimeOf(const TZipHeaderInfo& e) const;
  TEntryWork& RenewWork();
  void RetireWork() noexcept;
  bool Conclude(TEntryWork& work);
  void Skipped(TEntryWork& work, TSkipReason reason, const std::string& name);
  std::optional<TSkipReason> SettleCoding(TEntryWork& work, const std::string& localExtra);
  bool CheckEntryPassword(TEntryWork& work);
  bool PlaceOutput(TEntryWork& work);
  std::optional<bool> PlaceOutputAt(TEntryWork& work);
  static bool RenameAllowed(const std::string& before, const std::string& after);
  bool SettleExisting(TEntryWork& work, platform::TEntryKind kind, const struct stat& existing);
  bool CreateDestination(TEntryWork& work, platform::TEntryKind kind, const struct stat& st);
  void OutputOpened(TEntryWork& work);
  void OpenDestinationRoot();
  bool OpenEntryDirectory(const std::string& path, std::shared_ptr<platform::TFd>& dir);
  bool PlaceLink(const TEntryWork& work);
  void NoteFolder(const TZipHeaderInfo& e, const std::string& destDir);
  std::string FolderBelowRoot(const std::string& destDir) const;
  void StampFolders() noexcept;

  // TStageControl: the run's own chain reports here.
  void CheckCancel() override;
  void Advance(uint64_t entryDone, uint64_t entrySize, int count) override;
  bool MakeRoom() override;
  // TVolumeAccess: the component's archive stream and its volumes.
  TStream& Stream() override;
  bool HasVolumes() const override;
  TStream& NextVolume() override;

  TRunArchive archive_;                      // all the run sees of the component
  TParallelExtraction* parallel_ = nullptr;  // while the run goes over threads
  const TExtractOptions options_;
  const bool testMode_;
  const TDestinationPaths paths_;
  std::string password_;  // the one tried first; the last one that a handler gave
  TEntryDecoder decoder_;
  platform::TFd root_;  // the destination, where every relative output path starts
  // The directory the last entry went into: entries of one directory come
  // one after the other, and each would open it again.
  std::string lastDirPath_;
  std::shared_ptr<platform::TFd> lastDir_;
  TCreationModes modes_;
  platform::TLocalTimes localTimes_;  // the time zone, read once per run
  // The local extra field of the entry under Prepare (one buffer for all).
  std::string localExtra_;
  // The record of the entry under way, from its Prepare to the end of its
  // turn in ExtractEntry; made anew for each entry but in the same memory,
  // and its copy of the entry takes the names of the next one into the block
  // of the one before (kept meanwhile in spareEntry_): no heap blocks per
  // entry.
  std::optional<TEntryWork> work_;
  TZipHeaderInfo spareEntry_;
  int64_t totalBytes_ = 0;
  int64_t bytesDone_ = 0;
  int resultCount_ = 0;
  // The links this run made, relative to the destination.
  std::set<std::string> madeLinks_;
  // The folders of the run's folder entries, the ones of them this run
  // created (relative to the destination), and the mode and time they get
  // at the end. A folder that was there before the run keeps its own, as
  // with unzip.
  std::set<std::string, std::less<>> folderEntries_;
  std::set<std::string, std::less<>> madeFolders_;
  std::vector<TFolderStamp> folders_;
};

}  // namespace tarvex
