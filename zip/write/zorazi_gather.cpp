// Gathering the files of a run: FilesList is reduced to names of existing
// files and directory entries, wildcard items are expanded by the directory
// search, and the exclusion list and the update mode weed out the rest.
// Also the stored name of a file, which gathering, merging and adding share.
#include <sys/stat.h>

#include <optional>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "fsutil/dirsearch.h"
#include "fsutil/pathutil.h"
#include "fsutil/wildcard.h"
#include "platform/files.h"
#include "zip/format/zip_errors.h"
#include "zip/write/zorazi_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

// Identity of a file on disk, so that the archive itself is recognised
// whatever path (or link) leads to it.
struct TFileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool valid = false;
};

TFileId IdOf(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

bool IsSymLink(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int64_t SizeOf(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size)
                                                               : 0;
}

}  // namespace

// The stored directory: the file's directory (host form) relative to RootDir
// when asked, as a stored name with backslashes. Empty and "." components
// are dropped and ".." ones resolved or dropped, so that no stored name
// climbs out of the directory it is later extracted into.
std::string TZORAzi::StoredDirectory(const std::string& fileName) const {
  if (!storePaths_) return {};
  std::string dir = ExtractFilePath(fileName);
  const std::string& root = RootDir();
  if (relativePaths_ && !root.empty() && dir.size() >= root.size() &&
      NameKey(dir.substr(0, root.size())) == NameKey(root))
    dir.erase(0, root.size());
  // ".." takes back the component before it ("docs/sub/../a" is stored as
  // "docs/a"); one with nothing before it is dropped.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < dir.size()) {
    size_t slash = dir.find('/', start);
    if (slash == std::string::npos) slash = dir.size();
    std::string part = dir.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string stored;
  for (const std::string& part : parts) stored += part + '\\';
  return stored;
}

std::string TZORAzi::StoredNameOf(const std::string& fileName) const {
  bool directory = !fileName.empty() && fileName.back() == '/';
  return StoredDirectory(fileName) + (directory ? std::string() : ExtractFileName(fileName));
}

bool TZORAzi::ListMatches(const TStringList& list, const std::string& fileName) const {
  const std::string namePart = ExtractFileName(fileName);
  for (const std::string& p : list)
    if (WildcardMatches(p, p.find('/') != std::string::npos ? fileName : namePart, IgnoreCase))
      return true;
  return false;
}

bool TZORAzi::InCurrentDirectory(const std::string& fileName) const {
  if (!zrun_->currentNamesBuilt) {
    zrun_->currentNamesBuilt = true;
    if (masterList_)
      for (int i = 0; i < masterList_->Count(); ++i)
        zrun_->currentNames.insert(NameKey(masterList_->Get(i)->FullName()));
  }
  return zrun_->currentNames.count(NameKey(StoredNameOf(fileName))) != 0;
}

void TZORAzi::GatherFiles(TRunState& run) {
  if (ZipAction == zaFreshen && platform::FileExists(ZipName())) OpenArchiveFile();
  if (TFileId id = IdOf(ZipName()); id.valid) run.archiveId = {{id.dev, id.ino}};
  // The lock file of an archive that does not exist yet lies beside it.
  if (TFileId id = IdOf(LockFilePath(OutputTarget())); id.valid)
    run.lockFileId = {{id.dev, id.ino}};
  std::vector<std::string> patterns;
  TStringList kept;
  for (int i = 0; i < FilesList().Count(); ++i) {
    std::string item = FilesList()[i];
    if (GatherItem(run, item, patterns)) kept.Add(item);
  }
  FilesList().Assign(kept);
  for (const std::string& pattern : patterns) ExpandPattern(run, pattern);
}

// Decides one explicit item; false drops it. Wildcard items go to patterns.
bool TZORAzi::GatherItem(TRunState& run, std::string& item, std::vector<std::string>& patterns) {
  if (item.empty()) return false;
  if (item.back() == '/') return !ListMatches(excludeList_, ExcludeTrailingSlash(item));
  if (HasWildcards(item)) {
    patterns.push_back(item);
    return false;
  }
  if (item.find('/') == std::string::npos) item = RootDir() + item;
  if (ListMatches(excludeList_, item)) return false;
  if (StoreSymLinks && IsSymLink(item)) {
    if (ZipAction == zaFreshen && !InCurrentDirectory(item)) return false;
    return true;  // stored as a link, whatever it points to
  }
  if (platform::DirectoryExists(item)) {
    item += '/';  // a directory named without its slash is a directory entry
    return true;
  }
  if (!platform::FileExists(item)) {
    if (OnNoSuchFile) OnNoSuchFile(*this, item);
    return false;
  }
  if (SkipIfArchiveBitNotSet && !(platform::FileGetAttr(item) & platform::faArchive)) return false;
  if (ZipAction == zaFreshen && !InCurrentDirectory(item)) return false;
  run.NoteSource(item, SizeOf(item));
  return true;
}

void TZORAzi::ExpandPattern(TRunState& run, std::string pattern) {
  bool recurse = Recurse;
  if (pattern[0] == '|' || pattern[0] == '>') {
    recurse = pattern[0] == '>';
    pattern.erase(0, 1);
  }
  std::string dir = ExtractFilePath(pattern);
  if (dir.empty()) dir = RootDir();
  if (!dir.empty() && !HasWildcards(dir) && !platform::DirectoryExists(dir)) return;
  std::string mask = ExtractFileName(pattern);
  if (mask == "*.*") mask = "*";
  TDirSearch search(dir, recurse, mask, !StoreSymLinks);
  search.IgnoreCase = IgnoreCase;
  TSearchRec rec;
  for (std::string name = search.NextMatch(rec); !name.empty(); name = search.NextMatch(rec)) {
    if (OnRecursingFile) OnRecursingFile(*this, name);
    if (name.back() == '/') {
      if (recurse && AddDirEntriesOnRecurse &&
          !ListMatches(excludeList_, ExcludeTrailingSlash(name)))
        FilesList().Add(name);
      continue;
    }
    if (ListMatches(excludeList_, name)) continue;
    CheckCancel();
    if (TakeFoundFile(run, name)) {
      FilesList().Add(name);
      run.NoteSource(name, rec.Size);
    }
  }
}

bool TZORAzi::TakeFoundFile(TRunState& run, const std::string& name) {
  if (run.archiveId || run.lockFileId) {
    TFileId id = IdOf(name);
    for (const auto& own : {run.archiveId, run.lockFileId})
      if (id.valid && own && id.dev == own->first && id.ino == own->second) return false;
  }
  if (SkipIfArchiveBitNotSet && !(platform::FileGetAttr(name) & platform::faArchive)) return false;
  if (ZipAction == zaFreshen && !InCurrentDirectory(name)) return false;
  return true;
}

}  // namespace tarvex
