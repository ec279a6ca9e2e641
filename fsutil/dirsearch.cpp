// SPDX-License-Identifier: MIT
// The search keeps one open directory stream per level of the walk, so memory
// grows with the depth of the tree, not with the number of files. The levels
// live in a vector rather than a fixed array: a deep tree is searched to the
// bottom instead of being cut off silently.
//
// Each directory is listed in full and compared with the pattern here; the
// file system is never given the pattern, so every level sees the same
// entries whatever the wildcard language can express.
#include "fsutil/dirsearch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fsutil/pathutil.h"
#include "fsutil/wildcard.h"
#include "platform/files.h"

namespace tarvex {

namespace {

constexpr const char* kWildcardChars = "*?<>|";
constexpr const char* kUnixWildcardChars = "*?[";

// The MS-DOS attribute byte of an entry, as platform::FileGetAttr gives it,
// but from the followed link's mode so that a link to a directory counts as
// a directory.
int32_t DosAttributes(const char* name, const struct stat& st) {
  uint32_t attr = S_ISDIR(st.st_mode) ? platform::faDirectory : platform::faArchive;
  if (!(st.st_mode & S_IWUSR)) attr |= platform::faReadOnly;
  if (name[0] == '.') attr |= platform::faHidden;
  return static_cast<int32_t>(attr);
}

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1)
    if (slash > from) parts.push_back(path.substr(from, slash - from));
  if (from < path.size()) parts.push_back(path.substr(from));
  return parts;
}

TDirSearchOptions FollowingLinks(bool followLinks) {
  TDirSearchOptions options;
  options.followLinks = followLinks;
  return options;
}

}  // namespace

TSearchData::TSearchData(const std::string& directory, const std::string& pattern, bool followLinks,
                         bool sorted)
    : directory_(directory), pattern_(pattern), followLinks_(followLinks), sorted_(sorted) {
  if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
  handle_.reset(::opendir(directory_.empty() ? "." : directory_.c_str()));
  struct stat st;
  if (!handle_ || ::fstat(::dirfd(handle_.get()), &st) != 0) {  // find failed
    openError_ = errno != 0 ? errno : EIO;
    return;
  }
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  if (sorted_) {
    while (const struct dirent* entry = ::readdir(handle_.get()))
      names_.emplace_back(entry->d_name);
    std::sort(names_.begin(), names_.end());
  }
  findResult_ = 0;
  ReadNext();
}

void TSearchData::Advance() {
  if (findResult_ == 0) ReadNext();
}

const char* TSearchData::NextName() {
  if (sorted_) return nextName_ < names_.size() ? names_[nextName_++].c_str() : nullptr;
  const struct dirent* entry = ::readdir(handle_.get());
  return entry ? entry->d_name : nullptr;
}

void TSearchData::ReadNext() {
  while (const char* name = NextName()) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (FillCurrent(name)) return;
  }
  findResult_ = 1;
}

// False for a name that is gone since it was listed.
bool TSearchData::FillCurrent(const char* name) {
  struct stat st;
  const int flags = followLinks_ ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(::dirfd(handle_.get()), name, &st, flags) != 0) {
    if (!followLinks_ || ::fstatat(::dirfd(handle_.get()), name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode))
      return false;
    kind_ = kindDeadLink;
  } else if (S_ISDIR(st.st_mode)) {
    kind_ = kindDirectory;
  } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
    kind_ = kindFile;  // unfollowed, a link is a file of its own (its target is its data)
  } else {
    kind_ = kindSpecial;
  }
  current_.Name = name;
  current_.Size = kind_ == kindFile ? static_cast<int64_t>(st.st_size) : 0;
  current_.Attr = DosAttributes(name, st);
  current_.Time = static_cast<int32_t>(platform::UnixTimeToDos(st.st_mtime));
  currentDev_ = st.st_dev;
  currentIno_ = st.st_ino;
  return true;
}

bool TSearchData::IsDirectoryEntry() const {
  return !Exhausted() && kind_ == kindDirectory;
}

bool TSearchData::IsSubdirectory() const {
  return IsDirectoryEntry();
}

bool TSearchData::CurrentIsSameDirectory(const TSearchData& level) const {
  return currentDev_ == level.dev_ && currentIno_ == level.ino_;
}

TDirSearch::TDirSearch(const std::string& startDirectory, bool recurse,
                       const std::string& filePattern, bool followLinks)
    : TDirSearch(startDirectory, recurse, filePattern, FollowingLinks(followLinks)) {}

TDirSearch::TDirSearch(const std::string& startDirectory, bool recurse,
                       const std::string& filePattern, TDirSearchOptions options)
    : filePattern_(filePattern), recurse_(recurse), options_(std::move(options)) {
  std::string start = startDirectory;
  if (!start.empty() && start.back() != '/') start += '/';
  if (!options_.literalStart && HasWildcards(options_.style, start)) {
    // The fixed part ends at the last "/" before the first wildcard; every
    // component from there on is a pattern for one level.
    const char* wild = options_.style == TWildcardStyle::Unix ? kUnixWildcardChars : kWildcardChars;
    size_t slash = start.rfind('/', start.find_first_of(wild));
    size_t fixed = slash == std::string::npos ? 0 : slash + 1;
    dirPatterns_ = SplitComponents(start.substr(fixed));
    start.resize(fixed);
    dirPatternIndex_ = 0;
  }
  OpenLevel(start, dirPatterns_.empty() ? filePattern_ : dirPatterns_[0]);
}

void TDirSearch::OpenLevel(const std::string& directory, const std::string& pattern) {
  levels_.push_back(
      std::make_unique<TSearchData>(directory, pattern, options_.followLinks, options_.sorted));
  // A folder that is not there (gone since it was listed, or a start that
  // names nothing) has nothing to lose; one that cannot be read does.
  const int error = levels_.back()->OpenError();
  if (error != 0 && error != ENOENT && error != ENOTDIR)
    Report(levels_.back()->Directory(), TSearchProblem::UnreadableFolder);
}

void TDirSearch::Report(const std::string& name, TSearchProblem problem) const {
  if (options_.onProblem) options_.onProblem(name, problem);
}

bool TDirSearch::Matches(const std::string& pattern, const std::string& name) const {
  return WildcardMatches(options_.style, pattern, name, IgnoreCase);
}

std::string TDirSearch::NextMatch(TSearchRec& rec) {
  while (!levels_.empty()) {
    TSearchData& level = *levels_.back();
    if (level.Exhausted()) {
      LeaveLevel();
    } else if (InDirectoryPatterns()) {
      EnterMatchingDirectory();
    } else {
      if (!recurse_)
        while (level.IsDirectoryEntry()) level.Advance();
      if (recurse_ && level.IsSubdirectory() && !AlreadyOpen(level)) {
        // The parent keeps standing on this directory and moves past it when
        // the new level is finished.
        std::string directory = level.Directory() + level.Current().Name + "/";
        OpenLevel(directory, filePattern_);
        return directory;
      }
      std::string name;
      if (TakeFile(level, rec, name)) return name;
    }
  }
  return {};
}

// Releases the deepest level and moves its parent past the directory just
// finished; false when the start level itself was released.
bool TDirSearch::LeaveLevel() {
  levels_.pop_back();
  if (levels_.empty()) return false;
  if (InDirectoryPatterns()) --dirPatternIndex_;
  levels_.back()->Advance();
  return true;
}

// On a level of the wildcard part of the start path: enters the next
// subdirectory whose name matches this level's pattern. Files found here and
// the directories entered are not results.
void TDirSearch::EnterMatchingDirectory() {
  TSearchData& level = *levels_.back();
  const std::string& pattern = dirPatterns_[dirPatternIndex_];
  while (!level.Exhausted() &&
         !(level.IsSubdirectory() && Matches(pattern, level.Current().Name) && !AlreadyOpen(level)))
    level.Advance();
  if (level.Exhausted()) return;
  ++dirPatternIndex_;
  bool stillPatterns = dirPatternIndex_ < static_cast<int>(dirPatterns_.size());
  // No step past a first "." entry here: the listing never contains one.
  OpenLevel(level.Directory() + level.Current().Name,
            stillPatterns ? dirPatterns_[dirPatternIndex_] : filePattern_);
}

// Whether the directory the level stands on is already open higher up (a
// link back to an ancestor): entering it would never end.
bool TDirSearch::AlreadyOpen(const TSearchData& parent) const {
  for (const auto& open : levels_)
    if (parent.CurrentIsSameDirectory(*open)) return true;
  return false;
}

// Compares the entry the level stands on with the file pattern, then steps
// past it. In the angle-bracket language a name without an extension is
// compared with a dot appended, so that "*." selects exactly such names; the
// result is the name as listed. A matching name that cannot be archived is
// reported instead.
bool TDirSearch::TakeFile(TSearchData& level, TSearchRec& rec, std::string& name) {
  bool matches = false;
  if (!level.Exhausted() && !level.IsDirectoryEntry()) {
    const TSearchRec& entry = level.Current();
    std::string compared = entry.Name;
    if (options_.style == TWildcardStyle::AngleSets && compared.find('.') == std::string::npos)
      compared += '.';
    matches = Matches(filePattern_, compared);
    if (matches && level.CurrentKind() != TSearchData::kindFile) {
      Report(level.Directory() + entry.Name, level.CurrentKind() == TSearchData::kindSpecial
                                                 ? TSearchProblem::SpecialFile
                                                 : TSearchProblem::DanglingLink);
      matches = false;
    }
    if (matches) {
      rec.Size = entry.Size;
      name = level.Directory() + entry.Name;
    }
  }
  level.Advance();
  return matches;
}

}  // namespace tarvex
