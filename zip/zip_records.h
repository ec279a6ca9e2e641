// The three zip records the engine reads and writes (local file header,
// central directory record, end of central directory) and the two classes
// that hold them in memory.
//
// Names: inside the engine a stored name is DirectoryName + FileName with
// backslashes, as UTF-8 text. In the file every backslash is a forward slash
// and the name is in code page 437, or in UTF-8 with general purpose flag
// bit 11 set when code page 437 cannot hold it. FileNameLength is the length
// of the name as stored in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/stream.h"

namespace tarvex {

constexpr uint32_t kLocalHeaderSig = 0x04034B50;
constexpr uint32_t kCentralHeaderSig = 0x02014B50;
constexpr uint32_t kEndCentralSig = 0x06054B50;
constexpr uint32_t kDataDescriptorSig = 0x08074B50;
constexpr uint32_t kZip64EndLocatorSig = 0x07064B50;

constexpr int kLocalHeaderSize = 30;
constexpr int kCentralHeaderSize = 46;
constexpr int kEndCentralSize = 22;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;

class TZipHeaderInfo;
// Replaces the stream by one positioned at the start of the next volume.
using TContinuationHandler = std::function<void(TZipHeaderInfo& record, TStream*& stream)>;

class TZipHeaderInfo {
 public:
  uint16_t VersionMadeBy = 20;
  uint16_t VersionNeeded = 20;
  uint16_t Flags = 0;
  uint16_t CompressionMethod = 8;
  uint32_t DosDateTime = 0;
  uint32_t CRC32 = 0xFFFFFFFF;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t FileNameLength = 0;
  uint16_t CentralExtraLength = 0;
  uint16_t LocalExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalAttributes = 1;
  uint32_t ExternalAttributes = 0x20;
  uint32_t LocalHeaderOffset = 0;
  uint32_t CentralRecordOffset = 0;
  uint8_t Marked = 0;
  uint8_t TestState = 0;
  uint8_t Selected = 0;
  // The central extra field as read; carried-over entries write it back as
  // it was. A new entry gets the blocks the writer makes for it.
  std::string CentralExtra;
  // The local extra field of a new entry, written by WriteLocal (carried-over
  // entries copy theirs from the old archive behind WriteLocalAs).
  std::string LocalExtra;

  const std::string& FileName() const { return fileName_; }
  const std::string& DirectoryName() const { return directoryName_; }
  std::string FullName() const { return directoryName_ + fileName_; }
  void SetFileName(const std::string& name);
  // A non-empty value gets a trailing backslash when it lacks one.
  void SetDirectoryName(const std::string& name);
  // Splits a stored name (backslashes) at its last backslash or colon.
  void SetFullName(const std::string& name);

  const std::optional<std::string>& Comment() const { return comment_; }
  void SetComment(const std::optional<std::string>& text);

  bool HasComment() const { return CommentLength != 0; }
  bool IsEncrypted() const { return Flags & kFlagEncrypted; }
  bool HasDataDescriptor() const { return Flags & kFlagDataDescriptor; }
  int LocalSize() const { return kLocalHeaderSize + FileNameLength + LocalExtraLength; }
  int CentralSize() const {
    return kCentralHeaderSize + FileNameLength + CentralExtraLength + CommentLength;
  }

  // Read at the current position; on a short read or a wrong signature the
  // stream goes back to where the read began and the result is false.
  bool ReadCentral(TStream*& stream, const TContinuationHandler& continuation = {});
  bool ReadLocal(TStream& stream);
  void WriteCentral(TStream& stream);
  void WriteLocal(TStream& stream);  // sets LocalHeaderOffset first; writes LocalExtra
  // The same with the name bytes, flags, host and attributes given as they
  // are to be stored (an entry carried over keeps its own).
  void WriteLocalAs(TStream& stream, const std::string& name, uint16_t flags);
  void WriteCentralAs(TStream& stream, const std::string& name, uint16_t flags, uint16_t madeBy,
                      uint32_t attributes) const;

  // The name as stored in the file, and the flags to store with it (bit 11
  // set exactly when the name is stored as UTF-8).
  std::string StoredName() const;
  uint16_t StoredFlags() const;

  void Assign(const TZipHeaderInfo& other);

 private:
  void UpdateNameLength();
  void WriteCentralRecord(TStream& stream, const std::string& name, uint16_t flags, uint16_t madeBy,
                          uint32_t attributes, uint16_t commentLength) const;
  std::string fileName_;
  std::string directoryName_;
  std::optional<std::string> comment_;
};

class TEndCentral {
 public:
  TEndCentral() { Clear(); }
  uint32_t Signature = kEndCentralSig;
  uint16_t ThisDisk = 0;
  uint16_t CentralStartDisk = 0;
  uint16_t EntriesThisDisk = 0;
  uint16_t TotalEntries = 0;
  uint32_t CentralDirSize = 0;
  uint32_t CentralDirOffset = 0;
  uint16_t CommentLength = 0;
  uint32_t CommentOffset = 0;
  bool CommentModified = false;
  // Where the end record itself starts in the stream (set by Locate).
  int64_t RecordOffset = 0;

  void Clear();
  // Finds the end record by searching backwards from the end of the stream
  // over the largest window a comment allows. An empty stream is an empty
  // archive.
  bool Locate(TStream& stream);
  void Write(TStream& stream);
  const std::optional<std::string>& Comment() const { return comment_; }
  void SetComment(const std::optional<std::string>& text);
  bool HasComment() const { return CommentLength != 0; }
  int RecordSize() const { return kEndCentralSize + CommentLength; }
  void Assign(const TEndCentral& other);
  // The 22 fixed bytes as they go into a file.
  void Encode(uint8_t out[kEndCentralSize]) const;
  void Decode(const uint8_t in[kEndCentralSize]);

 private:
  std::optional<std::string> comment_;
};

// Names from the file to the engine's form: slashes become backslashes and
// the text becomes UTF-8 (from code page 437 unless it is stored as UTF-8).
std::string DecodeStoredName(const std::string& raw, bool utf8);

}  // namespace tarvex
