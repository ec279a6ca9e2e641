// The extraction component's public operations: ExtractFiles and
// ExtractSelected write files, TestEntry and TestEveryEntry decode in memory
// and keep nothing. Each creates the run object that does the work
// (extract_run.h) and restores the settings it borrowed when it ends.
#include <memory>

#include "base/format.h"
#include "fsutil/pathutil.h"
#include "zip/format/zip_errors.h"
#include "zip/read/extract_run.h"
#include "zip/vodizora.h"

namespace tarvex {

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
  TExtractRun run(*this, testMode);
  auto finish = [&] {
    filesList_.Clear();
    if (sortChanged) ApplySortMode(oldSort);
    if (OnUnZipComplete) OnUnZipComplete(*this, run.ResultCount());
    KeepZipOpen = oldKeep;
  };
  try {
    if (endRecord_.ThisDisk != 0 && SortMode != ByNone) {
      ApplySortMode(ByNone);  // volumes must be visited in order
      sortChanged = true;
    }
    run.Run(selectionMode);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return run.ResultCount();
}

// ---- Destination paths -------------------------------------------------------------

// "C:" in front of a name made on MS-DOS or Windows. Further down a path a
// colon is an ordinary character of a Linux name.
static bool IsDriveLetter(const std::string& part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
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
    if (start == 0 && IsDriveLetter(part)) part.clear();
    SwapSlashes(part);  // a backslash that is part of the name
    if (!part.empty() && part != "." && part != "..") out += part + "/";
    start = end + 1;
  }
  return out;
}

std::string TVODIzOra::EntryDestinationDir(const TZipHeaderInfo& entry) const {
  std::string base = destDir_.empty() ? std::string() : IncludeTrailingSlash(destDir_);
  if (!RecreateDirs || entry.DirectoryName().empty()) return base;
  std::string dir = SafeRelativeDir(std::string(entry.DirectoryName()));
  // RootDir is a host path ('/'); the stored directory it is stripped from
  // has backslashes, so both are compared in their safe relative form.
  std::string root = rootDir_;
  SwapSlashes(root);
  root = SafeRelativeDir(root);
  if (!root.empty() && dir.size() >= root.size() &&
      NameKey(dir.substr(0, root.size())) == NameKey(root))
    dir = dir.substr(root.size());
  return base + dir;
}

// ---- Link entries (extract_links.h) ---------------------------------------------

std::string TVODIzOra::DestinationRoot() const {
  return destDir_.empty() ? std::string() : IncludeTrailingSlash(destDir_);
}

std::string TVODIzOra::RelativeToRoot(const std::string& path) const {
  const std::string root = DestinationRoot();
  return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

// One pass over the directory: TestEntry for each entry would walk the whole
// directory again for every entry, which makes a large archive quadratic.
int TVODIzOra::TestEveryEntry() {
  // A run of its own: a cancel asked for during it ends with it, instead of
  // stopping the next operation before it starts.
  TRunScope scope(*this);
  ThrowIfCancelled();
  OpenArchiveFile();
  TExtractRun run(*this, true);
  struct Restore {
    TVODIzOra& z;
    bool keep, recreate;
    std::string dest;
    ~Restore() {
      z.KeepZipOpen = keep;
      z.RecreateDirs = recreate;
      z.destDir_ = dest;
      z.ReleaseArchiveFile();
    }
  } restore{*this, KeepZipOpen, RecreateDirs, destDir_};
  KeepZipOpen = true;
  RecreateDirs = true;
  destDir_.clear();
  int good = 0;
  for (int i = 0; i < EntryCount(); ++i) {
    TZipHeaderInfo& e = EntryAt(i);
    if (e.TestState == 0) {
      e.TestState = 2;
      const int before = run.ResultCount();
      try {
        run.ExtractEntry(i);
      } catch (const EUserCanceled&) {
        throw;
      } catch (const Exception&) {
        continue;  // a test that cannot even run leaves the entry bad
      }
      if (run.ResultCount() > before) e.TestState = 1;
    }
    if (e.TestState == 1) ++good;
  }
  return good;
}

}  // namespace tarvex
