// SPDX-License-Identifier: MIT
// The three zip records the engine reads and writes (local file header,
// central directory record, end of central directory) and the two classes
// that hold them in memory.
//
// Names: inside the engine a stored name is DirectoryName + FileName with
// backslashes, as UTF-8 text. In the file every backslash is a forward slash;
// a name beyond ASCII is written in UTF-8 with general purpose flag bit 11
// set (code page 437, the historic choice, is garbled by the Linux peers).
// Names are read by the rules of entry_text.h. FileNameLength is the length
// of the name as stored in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/stream.h"
#include "zip/format/entry_bytes.h"

namespace tarvex {

constexpr uint32_t kLocalHeaderSig = 0x04034B50;
constexpr uint32_t kCentralHeaderSig = 0x02014B50;
constexpr uint32_t kEndCentralSig = 0x06054B50;
constexpr uint32_t kDataDescriptorSig = 0x08074B50;
constexpr uint32_t kZip64EndLocatorSig = 0x07064B50;
constexpr uint32_t kZip64EndCentralSig = 0x06064B50;
constexpr uint16_t kZip64ExtraId = 0x0001;
// The classic fields that hold this value say the real one is in a Zip64
// record: it is never a value of its own.
constexpr uint32_t kZip64Marker32 = 0xFFFFFFFF;
constexpr uint16_t kZip64Marker16 = 0xFFFF;

constexpr int kLocalHeaderSize = 30;
constexpr int kCentralHeaderSize = 46;
constexpr int kEndCentralSize = 22;
constexpr int kZip64EndCentralSize = 56;
constexpr int kZip64LocatorSize = 20;
constexpr uint16_t kVersionZip64 = 45;

// The lengths of the name and the extra field that follow a local header.
struct TLocalLengths {
  uint16_t name = 0;
  uint16_t extra = 0;
  // The whole header, name and extra field included: where the data begins.
  int64_t HeaderSize() const { return kLocalHeaderSize + int64_t{name} + extra; }
};
// Reads them from the header's first kLocalHeaderSize bytes.
TLocalLengths LocalHeaderLengths(const uint8_t* h);

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;

class TZipHeaderInfo;
class TEntryStore;
// Replaces the stream by one positioned at the start of the next volume.
using TContinuationHandler = std::function<void(TZipHeaderInfo& record, TStream*& stream)>;

// CRC-32 of an entry's name bytes with '\\' taken as '/': both headers of an
// entry name it alike, whichever separator a writer put in either.
uint32_t NameBytesCrc(std::string_view raw);
// Whether the name bytes of a header are the stored name (backslashes)
// with a slash or a backslash for each backslash.
bool SameNameBytes(std::string_view raw, std::string_view name);

// A time in seconds since 1970 that may be unset, in the 8 bytes of the
// value (an optional takes 16): the one value no time field can give, the
// lowest, marks "unset".
class TOptionalTime {
 public:
  TOptionalTime() = default;
  // Implicit, as std::optional's own: ModTime takes a time or an optional
  // where it took them before.
  TOptionalTime(std::optional<int64_t> value)  // NOLINT(google-explicit-constructor)
      : value_(value ? *value : kUnset) {}
  TOptionalTime(int64_t value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  explicit operator bool() const { return value_ != kUnset; }
  bool has_value() const { return value_ != kUnset; }
  int64_t operator*() const { return value_; }
  int64_t value_or(int64_t other) const { return has_value() ? value_ : other; }
  void reset() { value_ = kUnset; }
  std::optional<int64_t> Value() const {
    return has_value() ? std::optional<int64_t>(value_) : std::nullopt;
  }
  bool operator==(const TOptionalTime&) const = default;

 private:
  static constexpr int64_t kUnset = INT64_MIN;
  int64_t value_ = kUnset;
};

// The fields go from the widest to the narrowest, so that the compiler pads
// nothing between them: an archive of 65,535 entries keeps all of them in
// memory. The names, the extra fields and the comment share one block.
class TZipHeaderInfo {
 public:
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
  uint64_t LocalHeaderOffset = 0;
  uint64_t CentralRecordOffset = 0;
  // Modification time in seconds since 1970 (UTC) from the extra fields;
  // unset when only the DOS time is known.
  TOptionalTime ModTime;

 private:
  TEntryBytes bytes_;

 public:
  uint32_t DosDateTime = 0;
  uint32_t CRC32 = 0xFFFFFFFF;
  uint32_t DiskNumberStart = 0;
  uint32_t ExternalAttributes = 0x20;
  // The name bytes of the central record, as NameBytesCrc gives them, when
  // the record was read (CentralNameKnown): the local header's name is
  // checked against them without reading the central record again. Not
  // worked out (0) when the bytes are the name itself (CentralNameVerbatim).
  uint32_t CentralNameCrc = 0;
  uint16_t VersionMadeBy = 20;
  uint16_t VersionNeeded = 20;
  uint16_t Flags = 0;
  uint16_t CompressionMethod = 8;
  uint16_t FileNameLength = 0;
  uint16_t CentralExtraLength = 0;
  uint16_t LocalExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t InternalAttributes = 1;
  // The local header carries its sizes in a Zip64 field (the writer decides
  // this before the data, since the header is rewritten in place after it;
  // the reader sets it when the local header has one, which also means an
  // 8-byte data descriptor).
  // The flags and states share one byte: with 65,535 entries in memory,
  // a byte each took 8 bytes an entry with the padding behind them.
  bool Zip64Local : 1 = false;
  bool CentralNameKnown : 1 = false;
  // The central record's name bytes are the name as it reads, slashes for
  // backslashes (SameNameBytes): local bytes that are the name are then the
  // central record's bytes too, with no CRC to compare.
  bool CentralNameVerbatim : 1 = false;
  uint8_t Marked : 1 = 0;
  uint8_t TestState : 2 = 0;  // 0 not tested, 1 passed, 2 failed
  uint8_t Selected : 1 = 0;
  // The stored name had a NUL byte, where the name was cut (as unzip reads
  // it): a name empty up to it is no damage of the record, only no name
  // to extract to.
  bool NameEndedAtNul : 1 = false;

 private:
  // Set in an entry that lives in a TEntryStore; a copy is not in one.
  struct TStoredMark {
    bool value = false;
    TStoredMark() = default;
    TStoredMark(const TStoredMark&) {}
    TStoredMark& operator=(const TStoredMark&) { return *this; }
  };
  TStoredMark stored_;
  friend class TEntryStore;

 public:
  // An entry from a store only has its destructor run by delete: the memory
  // is the store's. The other two keep new and a failed construction on the
  // ordinary heap functions.
  static void* operator new(size_t size);
  static void operator delete(void* memory);
  static void operator delete(TZipHeaderInfo* entry, std::destroying_delete_t);

  // The central extra field as read; carried-over entries write it back as
  // it was. A new entry gets the blocks the writer makes for it.
  std::string_view CentralExtra() const { return bytes_.CentralExtra(); }
  void SetCentralExtra(std::string_view extra);
  // The local extra field of a new entry, written by WriteLocal (carried-over
  // entries copy theirs from the old archive behind WriteLocalAs).
  std::string_view LocalExtra() const { return bytes_.LocalExtra(); }
  void SetLocalExtra(std::string_view extra);

  std::string_view FileName() const { return bytes_.File(); }
  std::string_view DirectoryName() const { return bytes_.Directory(); }
  // The directory and file name in one piece, without a copy.
  std::string_view FullNameView() const { return bytes_.Name(); }
  std::string FullName() const { return std::string(bytes_.Name()); }
  void SetFileName(const std::string& name);
  // A non-empty value gets a trailing backslash when it lacks one.
  void SetDirectoryName(const std::string& name);
  // Splits a stored name (backslashes) at its last backslash or colon.
  void SetFullName(const std::string& name);

  // The comment when it was loaded (CommentLength says whether there is one).
  std::optional<std::string> Comment() const;
  void SetComment(const std::optional<std::string>& text);

  bool HasComment() const { return CommentLength != 0; }
  bool IsEncrypted() const { return Flags & kFlagEncrypted; }
  bool HasDataDescriptor() const { return Flags & kFlagDataDescriptor; }
  // Bytes of the data descriptor behind the data, with its signature.
  int DataDescriptorSize() const { return Zip64Local ? 24 : 16; }
  // Whether the central record needs a Zip64 field, and the local header.
  bool NeedsZip64Central() const;
  bool NeedsZip64Local() const;
  // Takes the values of a Zip64 field in extra (the extra fields of a local
  // or central header) into the fields whose classic value is the marker.
  void ApplyZip64Extra(std::string_view extra, bool local);
  int LocalSize() const { return kLocalHeaderSize + FileNameLength + LocalExtraLength; }

  // Read at the current position; on a short read or a wrong signature the
  // stream goes back to where the read began and the result is false.
  // charset names the legacy code page of names that carry no UTF-8 mark
  // (empty: code page 437). With a store, the names and the extra field go
  // straight into it, for a Keep of this record into that store to follow.
  bool ReadCentral(TStream*& stream, const TContinuationHandler& continuation = {},
                   const std::string& charset = {}, TEntryStore* store = nullptr);
  bool ReadLocal(TStream& stream, const std::string& charset = {});
  void WriteCentral(TStream& stream);
  void WriteLocal(TStream& stream);  // sets LocalHeaderOffset first; writes LocalExtra
  // The same with the name bytes, flags, host and attributes given as they
  // are to be stored (an entry carried over keeps its own).
  void WriteLocalAs(TStream& stream, const std::string& name, uint16_t flags);
  void WriteCentralAs(TStream& stream, const std::string& name, uint16_t flags, uint16_t madeBy,
                      uint32_t attributes) const;

  // The name as stored in the file, and the flags to store with it (bit 11
  // set exactly when the name goes beyond ASCII and is UTF-8: a Linux file
  // name that is not, from an older system, is stored as its own bytes
  // without the flag, as zip stores it, and read back as those bytes).
  std::string StoredName() const;
  uint16_t StoredFlags() const;

  void Assign(const TZipHeaderInfo& other);
  // Makes this what a new entry is after Assign(other) (a comment of its
  // own is not kept), in the memory of its block of names and extra fields
  // when that has the room (see TEntryBytes::Refill): for an entry that is
  // made a copy of one entry after another.
  void AssignReusing(const TZipHeaderInfo& other);

  // The modification time as a local calendar value: from ModTime when the
  // extra fields gave one, else from the DOS time; nothing when neither is a
  // calendar date.
  std::optional<double> LocalDateTime() const;
  // Sets the time of a new entry in both forms and the 0x5455 block that
  // carries the exact second in the local and the central header.
  void StampTime(uint32_t dosTime, std::optional<int64_t> modTime);

 private:
  void UpdateNameLength();
  void AssignFrom(const TZipHeaderInfo& other, bool reuseBlock);
  void SetName(std::string_view directory, std::string_view file);
  void SetRecordParts(const std::string& name, std::string_view centralExtra,
                      TEntryStore* store = nullptr);
  void WriteCentralRecord(TStream& stream, const std::string& name, uint16_t flags, uint16_t madeBy,
                          uint32_t attributes, uint16_t commentLength) const;
  std::string CentralZip64Field() const;
};

class TEndCentral {
 public:
  TEndCentral() { Clear(); }
  uint32_t Signature = kEndCentralSig;
  uint32_t ThisDisk = 0;
  uint32_t CentralStartDisk = 0;
  uint64_t EntriesThisDisk = 0;
  uint64_t TotalEntries = 0;
  uint64_t CentralDirSize = 0;
  uint64_t CentralDirOffset = 0;
  uint16_t CommentLength = 0;
  int64_t CommentOffset = 0;
  // The values above came from a Zip64 end record (set by Locate), and
  // where that record starts.
  bool Zip64 = false;
  int64_t Zip64RecordOffset = 0;
  // A locator signature stood in front of the end record, but no valid
  // Zip64 end record where it points.
  bool Zip64Unreadable = false;
  // Some classic field holds the marker that sends readers to Zip64.
  bool HasZip64Markers() const;
  // The locator names an earlier volume of a set for the Zip64 end record
  // (a writer moved on to a new volume between the record and its
  // locator). Locate cannot open that volume: the reader opens it and
  // hands it to ReadZip64FromVolume.
  bool Zip64OnOtherVolume = false;
  uint32_t Zip64RecordDisk = 0;     // 0-based, as the locator names it
  uint64_t Zip64LocatorTarget = 0;  // the record's offset in that volume
  // Reads the Zip64 end record the locator names from its volume; false,
  // with Zip64Unreadable set, when no valid record lies there within the
  // volume's size.
  bool ReadZip64FromVolume(TStream& volume);
  // The "version needed" of the Zip64 end record read (the encrypted
  // directory of strong encryption asks for 6.2 or later).
  uint16_t Zip64VersionNeeded = 0;
  bool CommentModified = false;
  // Where the end record itself starts in the stream (set by Locate).
  int64_t RecordOffset = 0;

  void Clear();
  // Finds the end record by searching backwards from the end of the stream
  // over the largest window a comment allows. An empty stream is an empty
  // archive.
  // A Zip64 end record counts only when the locator in front of the end
  // record points at one with its signature: a chance "PK\6\7" in a name
  // or comment is not a locator.
  bool Locate(TStream& stream);
  // Writes the Zip64 end record and locator first when a value passes the
  // classic limits. zip64At is the offset the Zip64 record gets in its
  // volume (-1: the stream position).
  void Write(TStream& stream, int64_t zip64At = -1);
  bool NeedsZip64() const;
  const std::optional<std::string>& Comment() const { return comment_; }
  void SetComment(const std::optional<std::string>& text);
  bool HasComment() const { return CommentLength != 0; }
  int RecordSize() const {
    return kEndCentralSize + CommentLength +
           (NeedsZip64() ? kZip64EndCentralSize + kZip64LocatorSize : 0);
  }
  void Assign(const TEndCentral& other);
  // The 22 fixed bytes as they go into a file.
  void Encode(uint8_t out[kEndCentralSize]) const;
  void Decode(const uint8_t in[kEndCentralSize]);

 private:
  void ReadZip64(TStream& stream);
  void DecodeAt(TStream& stream, const std::vector<uint8_t>& window, int64_t i,
                int64_t windowStart);
  int Rank(TStream& stream, int64_t fileSize) const;
  bool DirectoryPrecedes(TStream& stream) const;

 public:
  bool DirectoryFitsBefore() const;

 private:
  bool DecodeZip64(TStream& stream, int64_t at, int64_t locatorAt);
  void WriteZip64(TStream& stream, int64_t at) const;
  std::optional<std::string> comment_;
};

// The extra field bytes without any field of the given id; found tells
// whether there was one.
std::string WithoutExtraField(std::string_view extra, uint16_t id, bool& found);

// A value for a classic field: itself, or the marker when it does not fit.
inline uint32_t Clamp32(uint64_t v) {
  return v >= kZip64Marker32 ? kZip64Marker32 : static_cast<uint32_t>(v);
}
inline uint16_t Clamp16(uint64_t v) {
  return v >= kZip64Marker16 ? kZip64Marker16 : static_cast<uint16_t>(v);
}

}  // namespace tarvex
