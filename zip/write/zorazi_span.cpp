// SPDX-License-Identifier: MIT
// Multi-volume writing. The run writes the archive whole to a temporary file;
// this pass then lays it out over the volumes by the rules a volume writer
// must keep:
//   - a local header never ends a volume: when it does not fit in the room
//     left with at least one byte to spare, it starts the next volume;
//   - entry data flows over as many volumes as it needs;
//   - a central header is never split, and neither is the end record;
//   - offsets and disk numbers in the central directory and the end record
//     are relative to the volume that holds the record they point to.
// Laying out a finished archive gives the same volumes as writing them while
// compressing, and a failure before the first volume is written touches
// nothing on disk.
//
// Block files are a split set as Info-ZIP's `zip -s` writes it, which
// unzip, 7-Zip and `zip -s 0` read: NAME.z01, NAME.z02, ... (three digits
// from volume 100 on) and NAME itself for the last part, which holds the
// directory; the first part starts with the split signature "PK\7\8".
// The last part is written under its number and renamed once the set is
// complete, so an archive of that name is replaced only then.
#include <functional>
#include <memory>
#include <vector>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/format/le.h"
#include "zip/format/zip_errors.h"
#include "zip/host.h"
#include "zip/write/rewrite_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

std::string BlockName(const std::string& zipName, int volume) {
  return ChangeFileExt(zipName, Format(".z%02d", volume + 1));
}

constexpr uint32_t kSplitSignature = 0x08074B50;

}  // namespace

// The writer of one volume set: the current volume file, its room, and the
// names written so far (removed again when the run fails).
class TVolumeWriter {
 public:
  TVolumeWriter(TZORAzi& zip, TMultiZipInfo info, std::string zipName)
      : zip_(zip), info_(info), zipName_(std::move(zipName)) {}
  ~TVolumeWriter() {
    file_.reset();
    if (!done_)
      for (const std::string& name : written_) platform::DeleteFile(name);
  }

  // split: the set takes more than one block, and its first part starts
  // with the split signature (a single block is a plain archive).
  void Open(bool split) {
    path_ = info_.MultiMode == mmBlocks ? BlockName(zipName_, 0) : zipName_;
    room_ = info_.MultiMode == mmBlocks ? info_.FirstBlockSize : DiskRoom() - info_.SaveOnFirstDisk;
    Create();
    if (info_.MultiMode != mmBlocks || !split) return;
    uint8_t signature[4];
    PutU32(signature, kSplitSignature);
    Write(signature, sizeof signature);
  }
  int Volume() const { return volume_; }
  int64_t Used() const { return used_; }
  int64_t RoomLeft() const { return room_ - used_; }
  const std::string& Path() const { return path_; }
  int Count() const { return static_cast<int>(written_.size()); }
  const std::vector<std::string>& Written() const { return written_; }
  void Keep() { done_ = true; }

  void Write(const uint8_t* data, int64_t count) {
    if (file_->Write(data, count) != count)
      throw ENotEnoughRoom("Not enough room to write archive");
    used_ += count;
  }
  // Copies count bytes of source, moving on to the next volume when full.
  void Flow(TStream& source, int64_t count) {
    std::vector<uint8_t> buf(16384);
    while (count > 0) {
      if (RoomLeft() <= 0) Next();
      int64_t n = std::min<int64_t>({count, RoomLeft(), static_cast<int64_t>(buf.size())});
      source.ReadBuffer(buf.data(), n);
      Write(buf.data(), n);
      count -= n;
    }
  }
  void Next() {
    file_.reset();
    ++volume_;
    if (info_.MultiMode == mmBlocks) {
      path_ = BlockName(zipName_, volume_);
      room_ = info_.BlockSize;
    } else {
      AskForVolume();
    }
    Create();
  }
  void Close() { file_.reset(); }

 private:
  int64_t DiskRoom() const {
    int64_t free = platform::DiskFree(ExtractFilePath(ExpandFileName(path_)));
    return free < 0 ? INT64_MAX / 2 : free;
  }
  void AskForVolume() {
    std::string name = path_;
    zip_.OnGetNextDisk(zip_, volume_ + 1, name);
    if (name.empty()) throw EUserCanceled("User canceled Zip operation");
    // The same name again would overwrite the volume just written.
    for (const std::string& w : written_)
      if (ExpandFileName(w) == ExpandFileName(name))
        throw EUserCanceled("The next volume must be another file than " + name);
    path_ = name;
    platform::DeleteFile(path_);
    if (zip_.OnPrepareNextDisk) zip_.OnPrepareNextDisk(zip_, volume_ + 1);
    room_ = DiskRoom();
  }
  void Create() {
    file_ = std::make_unique<TFileStream>(path_, fmCreate);
    written_.push_back(path_);
    used_ = 0;
  }

  TZORAzi& zip_;
  TMultiZipInfo info_;
  std::string zipName_;
  std::string path_;
  std::unique_ptr<TFileStream> file_;
  std::vector<std::string> written_;
  int volume_ = 0;
  int64_t room_ = 0, used_ = 0;
  bool done_ = false;
};

void TZORAzi::CheckVolumeSettings() const {
  const TMultiZipInfo& m = multiZipInfo_;
  if (m.MultiMode == mmSpan && !OnGetNextDisk)
    throw EFatalUnzipError(
        "Writing over several disks needs a handler that names each next volume");
  if (m.MultiMode == mmBlocks && (m.FirstBlockSize < 1024 || m.BlockSize < 1024))
    throw EFatalUnzipError("Block files must hold at least 1,024 bytes each");
}

// Every central header as the run wrote it, with its entry.
static std::vector<std::pair<TZipHeaderInfo*, std::vector<uint8_t>>> CentralHeaders(
    TSortedZip& list, const std::function<void(TStream&, TZipHeaderInfo&)>& writeCentral) {
  std::vector<std::pair<TZipHeaderInfo*, std::vector<uint8_t>>> headers;
  for (int i = 0; i < list.Count(); ++i) {
    TZipHeaderInfo& e = *list.Get(i);
    TMemoryStream m;
    writeCentral(m, e);
    headers.emplace_back(&e, std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size()));
  }
  return headers;
}

void TRewriteRun::SplitIntoVolumes() {
  const std::string whole = outPath_;
  struct RemoveWhole {
    std::string path;
    ~RemoveWhole() { platform::DeleteFile(path); }
  } removeWhole{whole};
  TFileStream in(whole, fmOpenRead);
  TVolumeWriter vol(zip_, zip_.multiZipInfo_, zip_.ZipName());
  vol.Open(in.Size() > zip_.multiZipInfo_.FirstBlockSize);
  TSortedZip& list = *newList_;
  for (int i = 0; i < list.Count(); ++i) {
    TZipHeaderInfo& e = *list.Get(i);
    const auto start = static_cast<int64_t>(e.LocalHeaderOffset);
    const auto end = static_cast<int64_t>(i + 1 < list.Count() ? list.Get(i + 1)->LocalHeaderOffset
                                                               : newEnd_.CentralDirOffset);
    uint8_t h[kLocalHeaderSize];
    in.Seek(start, soBeginning);
    in.ReadBuffer(h, kLocalHeaderSize);
    const int64_t headerSize = LocalHeaderLengths(h).HeaderSize();
    if (headerSize >= vol.RoomLeft()) vol.Next();
    e.DiskNumberStart = static_cast<uint32_t>(vol.Volume());
    e.LocalHeaderOffset = static_cast<uint64_t>(vol.Used());
    vol.Write(h, kLocalHeaderSize);
    vol.Flow(in, end - start - kLocalHeaderSize);
  }
  TEndCentral& end = newEnd_;
  end.CentralStartDisk = static_cast<uint32_t>(vol.Volume());
  end.CentralDirOffset = static_cast<uint64_t>(vol.Used());
  int64_t dirSize = 0;
  int onThisDisk = 0;
  bool first = true;
  std::vector<uint8_t> directory;
  for (auto& [entry, bytes] : CentralHeaders(list, [this](TStream&m, TZipHeaderInfo&e) {
         if (IsKept(e))
           WriteKeptCentral(m, e, KeptName(e));
         else
           e.WriteCentral(m);
       })) {
    if (vol.RoomLeft() < static_cast<int64_t>(bytes.size())) {
      vol.Next();
      onThisDisk = 0;
      if (first)
        end.CentralStartDisk = static_cast<uint32_t>(vol.Volume()), end.CentralDirOffset = 0;
    }
    vol.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    directory.insert(directory.end(), bytes.begin(), bytes.end());
    dirSize += static_cast<int64_t>(bytes.size());
    ++onThisDisk;
    first = false;
  }
  if (vol.RoomLeft() < end.RecordSize()) vol.Next(), onThisDisk = 0;
  end.ThisDisk = static_cast<uint32_t>(vol.Volume());
  end.EntriesThisDisk = static_cast<uint64_t>(onThisDisk);
  end.CentralDirSize = static_cast<uint64_t>(dirSize);
  TMemoryStream record;
  end.Write(record, vol.Used());
  vol.Write(record.Memory(), record.Size());
  vol.Close();
  zip_.FinishVolumes(vol, directory, record);
}

void TZORAzi::ForgetVolumeDirectory() {
  const std::string name = ZipName();
  CloseArchive();
  zipName_ = name;
}

void TZORAzi::FinishVolumes(TVolumeWriter& vol, const std::vector<uint8_t>& directory,
                            TMemoryStream& record) {
  std::string last = vol.Path();
  if (multiZipInfo_.MultiMode == mmBlocks) {
    if (!RenameReplacing(last, ZipName()))
      throw EFCreateError("Could not move " + last + " -> " + ZipName());
    last = ZipName();
  }
  vol.Keep();
  if (vol.Count() > 1 && multiZipInfo_.SaveZipInfoOnFirstDisk) SaveConfigFile(directory, record);
  zipName_ = last;
  if (OnTotalPercentDone) OnTotalPercentDone(*this, 100);
}

// NAME.zfc holds the central directory and the end record, so that the set
// can be listed from its first volume. Failing to write it does not fail the
// run: the set itself is complete.
void TZORAzi::SaveConfigFile(const std::vector<uint8_t>& directory, TMemoryStream& record) {
  const std::string name = ChangeFileExt(ZipName(), ".zfc");
  std::unique_ptr<TFileStream> out;
  try {
    out = std::make_unique<TFileStream>(name, fmCreate);
  } catch (const Exception&) {
    host_->Warn("Unable to create Zip Configuration File to disk");
    return;
  }
  const int64_t size = static_cast<int64_t>(directory.size());
  if (out->Write(directory.data(), size) != size ||
      out->Write(record.Memory(), record.Size()) != record.Size())
    host_->Warn("Unable to save Zip Configuration File to disk");
}

}  // namespace tarvex
