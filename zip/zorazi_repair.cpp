// Repairing an archive: find every entry that is still there (by scanning
// for local headers when the end record or the central directory is gone),
// test each one, and rebuild a new archive from those that passed. The
// damaged file is only read: the result goes to another file, through the
// same temporary-file-and-rename path as every rewrite.
#include <sys/stat.h>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "zip/zip_errors.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

constexpr uint8_t kTestFailed = 2;

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
    return ExpandFileName(a) == ExpandFileName(b);
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Shows the busy cursor for one phase and hides it on every way out.
struct BusyCursor {
  BusyCursor() { platform::Dialogs().SetBusyCursor(true); }
  ~BusyCursor() { platform::Dialogs().SetBusyCursor(false); }
};

}  // namespace

// Reads the directory under the repair mark, which rebuilds it from the
// local headers when the end record cannot be found or the central
// directory is unreadable, then tests every entry. A test that cannot even
// run (data cut off, a header pointing past the end) leaves the entry bad.
static void TestEveryEntry(TZORAzi& zip) {
  for (int i = 0; i < zip.EntryCount(); ++i) {
    try {
      zip.TestEntry(i);
    } catch (const EUserCanceled&) {
      throw;
    } catch (const Exception&) {
      // TestEntry marked the entry bad before it started.
    }
  }
}

int TZORAzi::RepairArchive(const std::string& damagedName, const std::string& repairedName) {
  if (!damagedName.empty()) {
    SetZipName(damagedName);
  } else if (EntryCount() == 0 || !DirectoryRebuilt()) {
    try {
      SetZipName(ExtractFilePath(ZipName()) + "?");
    } catch (const EUserCanceled&) {
      return 0;
    }
  }
  // Entries are tested also when the name was given: copying entries
  // unchecked would carry corrupt data into the "repaired" archive.
  repairMark_ = true;
  try {
    BusyCursor busy;
    ReadDirectory();
    TestEveryEntry(*this);
  } catch (...) {
    repairMark_ = false;
    throw;
  }
  repairMark_ = false;

  std::string dest = repairedName;
  if (dest.empty()) {
    std::string dir = ExtractFilePath(ZipName());
    dest = platform::DirectoryExists(dir) ? dir : "/";
    if (!platform::Dialogs().OpenFileDialog("Select a new name for the fixed file.",
                                            "Zip Files (*.ZIP)", dest))
      return 0;
  }
  if (SameFile(dest, ZipName()))
    throw EFCreateError("The repaired archive must not replace the damaged one: " + dest);
  return Rebuild(dest);
}

int TZORAzi::Rebuild(const std::string& dest) {
  TStringList savedFiles;
  savedFiles.Assign(FilesList());
  FilesList().Clear();
  destOverride_ = dest;
  int written = 0;
  try {
    BusyCursor busy;
    ProcessArchive();
    written = masterList_ ? masterList_->Count() : 0;
  } catch (...) {
    FilesList().Assign(savedFiles);
    destOverride_.clear();
    throw;
  }
  FilesList().Assign(savedFiles);
  destOverride_.clear();
  SetZipName(dest);
  return written;
}

}  // namespace tarvex
