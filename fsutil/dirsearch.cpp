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

#include <cstring>

#include "fsutil/pathutil.h"
#include "fsutil/wildcard.h"
#include "platform/files.h"

namespace tarvex {

namespace {

constexpr const char* kWildcardChars = "*?<>|";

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

}  // namespace

TSearchData::TSearchData(const std::string& directory, const std::string& pattern, bool followLinks)
    : directory_(directory), pattern_(pattern), followLinks_(followLinks) {
  if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
  handle_.reset(::opendir(directory_.empty() ? "." : directory_.c_str()));
  struct stat st;
  if (!handle_ || ::fstat(::dirfd(handle_.get()), &st) != 0) return;  // find failed
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  findResult_ = 0;
  ReadNext();
}

void TSearchData::Advance() {
  if (findResult_ == 0) ReadNext();
}

void TSearchData::ReadNext() {
  while (const struct dirent* entry = ::readdir(handle_.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (FillCurrent(entry->d_name)) return;
  }
  findResult_ = 1;
}

bool TSearchData::FillCurrent(const char* name) {
  struct stat st;
  const int flags = followLinks_ ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(::dirfd(handle_.get()), name, &st, flags) != 0)
    return false;  // gone, or a dead link
  // Unfollowed, a link is a file of its own (its target is its data).
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  current_.Name = name;
  current_.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
  current_.Attr = DosAttributes(name, st);
  current_.Time = static_cast<int32_t>(platform::UnixTimeToDos(st.st_mtime));
  currentDev_ = st.st_dev;
  currentIno_ = st.st_ino;
  return true;
}

bool TSearchData::IsDirectoryEntry() const {
  return !Exhausted() && (current_.Attr & platform::faDirectory) != 0;
}

bool TSearchData::IsSubdirectory() const {
  return IsDirectoryEntry() && current_.Name[0] != '.';
}

bool TSearchData::CurrentIsSameDirectory(const TSearchData& level) const {
  return currentDev_ == level.dev_ && currentIno_ == level.ino_;
}

TDirSearch::TDirSearch(const std::string& startDirectory, bool recurse,
                       const std::string& filePattern, bool followLinks)
    : filePattern_(filePattern), recurse_(recurse), followLinks_(followLinks) {
  std::string start = startDirectory;
  if (!start.empty() && start.back() != '/') start += '/';
  if (HasWildcards(start)) {
    // The fixed part ends at the last "/" before the first wildcard; every
    // component from there on is a pattern for one level.
    size_t slash = start.rfind('/', start.find_first_of(kWildcardChars));
    size_t fixed = slash == std::string::npos ? 0 : slash + 1;
    dirPatterns_ = SplitComponents(start.substr(fixed));
    start.resize(fixed);
    dirPatternIndex_ = 0;
  }
  OpenLevel(start, dirPatterns_.empty() ? filePattern_ : dirPatterns_[0]);
}

void TDirSearch::OpenLevel(const std::string& directory, const std::string& pattern) {
  levels_.push_back(std::make_unique<TSearchData>(directory, pattern, followLinks_));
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
         !(level.IsSubdirectory() && WildcardMatches(pattern, level.Current().Name, IgnoreCase) &&
           !AlreadyOpen(level)))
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
// past it. A name without an extension is compared with a dot appended, so
// that "*." selects exactly such names; the result is the name as listed.
bool TDirSearch::TakeFile(TSearchData& level, TSearchRec& rec, std::string& name) {
  bool matches = false;
  if (!level.Exhausted() && !level.IsDirectoryEntry()) {
    const TSearchRec& entry = level.Current();
    std::string compared = entry.Name;
    if (compared.find('.') == std::string::npos) compared += '.';
    matches = WildcardMatches(filePattern_, compared, IgnoreCase);
    if (matches) {
      rec.Size = entry.Size;
      name = level.Directory() + entry.Name;
    }
  }
  level.Advance();
  return matches;
}

}  // namespace tarvex
