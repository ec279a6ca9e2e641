// SPDX-License-Identifier: MIT
// Gathering the files of a run: FilesList is reduced to names of existing
// files and directory entries, wildcard items are expanded by the directory
// search, and the exclusion list and the update mode weed out the rest.
// Also the stored name of a file, which gathering, merging and adding share.
//
// A name that exists is always that file, whatever characters it holds: only
// a name that does not exist is taken for a pattern (in the language of
// WildcardStyle). What is named or found and cannot be added is told
// (OnNoSuchFile, OnSourceProblem), never dropped in silence.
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
#include "zip/write/rewrite_run.h"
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
  if (!storePaths_) return ArchiveFolder;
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
  for (std::string& part : parts) {
    SwapSlashes(part);  // a backslash in a Linux name stays part of it
    stored += part + '\\';
  }
  return ArchiveFolder + stored;
}

std::string TZORAzi::StoredNameOf(const std::string& fileName) const {
  bool directory = !fileName.empty() && fileName.back() == '/';
  std::string name = directory ? std::string() : ExtractFileName(fileName);
  SwapSlashes(name);
  return StoredDirectory(fileName) + name;
}

// A pattern with a "/" is compared with the file's path as found and with
// the name it is stored under ("src/*" leaves out what goes in as src/...,
// as zip's -x does); one without, with the name part alone.
bool TZORAzi::ListMatches(const TStringList& list, const std::string& fileName) const {
  const std::string namePart = ExtractFileName(fileName);
  std::string stored;
  for (const std::string& p : list) {
    if (p.find('/') == std::string::npos) {
      if (WildcardMatches(WildcardStyle, p, namePart, IgnoreCase)) return true;
      continue;
    }
    if (WildcardMatches(WildcardStyle, p, fileName, IgnoreCase)) return true;
    if (stored.empty()) {
      stored = StoredNameOf(fileName);
      SlashesToZip(stored);
    }
    if (WildcardMatches(WildcardStyle, p, stored, IgnoreCase)) return true;
  }
  return false;
}

bool TRewriteRun::InCurrentDirectory(const std::string& fileName) {
  if (!currentNamesBuilt_) {
    currentNamesBuilt_ = true;
    if (zip_.masterList_)
      for (int i = 0; i < zip_.masterList_->Count(); ++i)
        currentNames_.insert(zip_.NameKey(zip_.masterList_->Get(i)->FullName()));
  }
  return currentNames_.count(zip_.NameKey(zip_.StoredNameOf(fileName))) != 0;
}

const char* SourceProblemText(TSourceProblem problem) {
  switch (problem) {
    case TSourceProblem::UnreadableFolder:
      return "folder cannot be read";
    case TSourceProblem::SpecialFile:
      return "is a pipe, socket or device";
    case TSourceProblem::DanglingLink:
      return "is a link that leads nowhere";
    case TSourceProblem::Vanished:
      return "vanished before it was read";
    case TSourceProblem::Changed:
      return "changed while it was read; stored as read";
  }
  return "cannot be added";
}

void TRewriteRun::ReportProblem(const std::string& name, TSourceProblem problem) {
  if (zip_.OnSourceProblem) zip_.OnSourceProblem(zip_, name, problem);
}

void TRewriteRun::GatherFiles() {
  if (zip_.ZipAction == zaFreshen && platform::FileExists(zip_.ZipName())) zip_.OpenArchiveFile();
  if (TFileId id = IdOf(zip_.ZipName()); id.valid) archiveId_ = {{id.dev, id.ino}};
  // The lock file of an archive that does not exist yet lies beside it.
  if (TFileId id = IdOf(LockFilePath(zip_.OutputTarget(plan_.destination)));
      id.valid && !Streaming())
    lockFileId_ = {{id.dev, id.ino}};
  std::vector<std::string> patterns;
  TStringList kept;
  for (int i = 0; i < zip_.FilesList().Count(); ++i) {
    std::string item = zip_.FilesList()[i];
    if (GatherItem(item, patterns)) kept.Add(item);
  }
  zip_.FilesList().Assign(kept);
  for (const std::string& pattern : patterns) ExpandPattern(pattern);
}

// Decides one explicit item; false drops it. Items that name nothing on disk
// and are patterns go to patterns.
bool TRewriteRun::GatherItem(std::string& item, std::vector<std::string>& patterns) {
  if (item.empty()) return false;
  if (item.back() == '/') return zip_.WantsDirectoryEntry(item);
  std::string name = item.find('/') == std::string::npos ? zip_.RootDir() + item : item;
  struct stat link;
  if (::lstat(name.c_str(), &link) != 0) {
    if (HasWildcards(zip_.WildcardStyle, item)) {
      patterns.push_back(item);
      return false;
    }
    // "a\[1\].txt" names "a[1].txt".
    if (zip_.WildcardStyle == TWildcardStyle::Unix) {
      std::string plain = UnescapeUnixPattern(name);
      if (plain != name && ::lstat(plain.c_str(), &link) == 0) name = plain;
    }
  }
  item = name;
  return GatherExisting(item);
}

// A folder ("dir/") gets an entry when it has a stored name (none without
// StorePaths, nor for the root of relative names) and is not excluded.
bool TZORAzi::WantsDirectoryEntry(const std::string& folder) const {
  std::string stored = StoredNameOf(folder);
  if (stored.empty() || ListMatches(excludeList_, ExcludeTrailingSlash(folder))) return false;
  // "src/*" leaves out the entry "src/" as well as what is in it.
  SlashesToZip(stored);
  for (const std::string& p : excludeList_)
    if (p.find('/') != std::string::npos && WildcardMatches(WildcardStyle, p, stored, IgnoreCase))
      return false;
  return true;
}

// An item with its directory: kept when it can be added.
bool TRewriteRun::GatherExisting(std::string& item) {
  if (zip_.ListMatches(zip_.excludeList_, item)) return false;
  struct stat link;
  const bool listed = ::lstat(item.c_str(), &link) == 0;
  if (zip_.StoreSymLinks && listed && S_ISLNK(link.st_mode)) {
    if (zip_.ZipAction == zaFreshen && !InCurrentDirectory(item)) return false;
    return true;  // stored as a link, whatever it points to
  }
  struct stat st;
  if (!listed || ::stat(item.c_str(), &st) != 0) {
    if (listed && S_ISLNK(link.st_mode))
      ReportProblem(item, TSourceProblem::DanglingLink);
    else if (zip_.OnNoSuchFile)
      zip_.OnNoSuchFile(zip_, item);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    item += '/';  // a directory named without its slash is a directory entry
    return zip_.WantsDirectoryEntry(item);
  }
  if (!S_ISREG(st.st_mode)) {
    ReportProblem(item, TSourceProblem::SpecialFile);
    return false;
  }
  if (zip_.SkipIfArchiveBitNotSet && !(platform::FileGetAttr(item) & platform::faArchive))
    return false;
  if (zip_.ZipAction == zaFreshen && !InCurrentDirectory(item)) return false;
  NoteSource(item, SizeOf(item));
  return true;
}

// The directory a pattern searches, and whether it is a name rather than a
// pattern itself: a folder that exists under a name with wildcard
// characters is that folder.
static std::string SearchDirectory(const std::string& dir, TWildcardStyle style, bool& literal) {
  literal = platform::DirectoryExists(dir);
  if (literal || style != TWildcardStyle::Unix || HasWildcards(style, dir)) return dir;
  std::string plain = UnescapeUnixPattern(dir);
  literal = platform::DirectoryExists(plain);
  return literal ? plain : dir;
}

void TRewriteRun::ExpandPattern(std::string pattern) {
  bool recurse = zip_.Recurse;
  if (pattern[0] == '|' || pattern[0] == '>') {
    recurse = pattern[0] == '>';
    pattern.erase(0, 1);
  }
  std::string dir = ExtractFilePath(pattern);
  if (dir.empty()) dir = zip_.RootDir();
  bool literalDir = false;
  if (!dir.empty()) dir = SearchDirectory(dir, zip_.WildcardStyle, literalDir);
  std::string mask = ExtractFileName(pattern);
  if (zip_.WildcardStyle == TWildcardStyle::AngleSets && mask == "*.*") mask = "*";
  const bool wholeFolders = mask == "*";
  int found = 0, problems = 0;
  if (dir.empty() || literalDir || HasWildcards(zip_.WildcardStyle, dir)) {
    TDirSearchOptions options;
    options.followLinks = !zip_.StoreSymLinks;
    options.sorted = zip_.SortNames;
    options.literalStart = literalDir;
    options.style = zip_.WildcardStyle;
    options.onProblem = [this, &problems](const std::string& name, TSearchProblem p) {
      ++problems;
      ReportProblem(name, p == TSearchProblem::UnreadableFolder ? TSourceProblem::UnreadableFolder
                          : p == TSearchProblem::SpecialFile    ? TSourceProblem::SpecialFile
                                                                : TSourceProblem::DanglingLink);
    };
    TDirSearch search(dir, recurse, mask, std::move(options));
    search.IgnoreCase = zip_.IgnoreCase;
    TSearchRec rec;
    for (std::string name = search.NextMatch(rec); !name.empty(); name = search.NextMatch(rec)) {
      ++found;
      if (zip_.OnRecursingFile) zip_.OnRecursingFile(zip_, name);
      if (name.back() == '/') {
        // Folders come back whatever the mask: only a search for whole
        // folders stores them, not one for "*.c".
        if (recurse && zip_.AddDirEntriesOnRecurse && wholeFolders &&
            zip_.WantsDirectoryEntry(name))
          zip_.FilesList().Add(name);
        continue;
      }
      if (zip_.ListMatches(zip_.excludeList_, name)) continue;
      zip_.CheckCancel();
      if (TakeFoundFile(name)) {
        zip_.FilesList().Add(name);
        NoteSource(name, rec.Size);
      }
    }
  }
  // A folder's own contents asked for ("dir/*") may well be nothing; a
  // pattern the user typed that matches nothing is told.
  if (found == 0 && problems == 0 && !(literalDir && wholeFolders) && zip_.OnNoSuchFile)
    zip_.OnNoSuchFile(zip_, pattern);
}

bool TRewriteRun::TakeFoundFile(const std::string& name) {
  if (archiveId_ || lockFileId_) {
    TFileId id = IdOf(name);
    for (const auto& own : {archiveId_, lockFileId_})
      if (id.valid && own && id.dev == own->first && id.ino == own->second) return false;
  }
  if (zip_.SkipIfArchiveBitNotSet && !(platform::FileGetAttr(name) & platform::faArchive))
    return false;
  if (zip_.ZipAction == zaFreshen && !InCurrentDirectory(name)) return false;
  return true;
}

}  // namespace tarvex
