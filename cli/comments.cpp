// SPDX-License-Identifier: MIT
#include "cli/comments.h"

#include "base/format.h"
#include "base/stream.h"
#include "zip/format/zip_errors.h"

namespace tarvex::cli {

namespace {

// Returns false when TFileStream throws. An empty file gives true with empty text and no read.
bool ReadWholeFile(const std::string& name, std::string& text) {
  try {
    TFileStream f(name, fmOpenRead);
    text.resize(static_cast<size_t>(f.Size()));
    if (!text.empty()) f.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// For example, 65,535 bytes passes, while 65,536 sets the message and tooLong and returns false.
bool FitsTheFormat(const std::string& text, const std::string& what, std::string& error,
                   bool& tooLong) {
  if (text.size() <= kMaxCommentBytes) return true;
  error = what + " is " + GroupThousands(static_cast<int64_t>(text.size())) +
          " bytes; a zip archive holds 65,535 at most";
  tooLong = true;
  return false;
}

}  // namespace

bool ParseCommentOptions(const Options& opts, CommentChanges& changes, std::string& error,
                         bool& tooLong) {
  // tooLong is reset first, so it is true only when a length check below fails.
  tooLong = false;
  // This case returns false with tooLong still false, because it is not a length error.
  if (opts.Has("--comment") && opts.Has("--comment-file")) {
    error = "choose one of --comment and --comment-file";
    return false;
  }
  if (auto text = opts.Value("--comment")) changes.archive = *text;
  // A comment file replaces the archive comment. Since the two options exclude each other, only
  // one source is ever used.
  if (auto file = opts.Value("--comment-file")) {
    std::string text;
    if (!ReadWholeFile(*file, text)) {
      error = "cannot read the comment file " + *file;
      return false;
    }
    changes.archive = std::move(text);
  }
  if (changes.archive && !FitsTheFormat(*changes.archive, "the comment", error, tooLong))
    return false;
  for (const std::string& value : opts.Values("--entry-comment")) {
    // The split is at the first '=', so "a=b=c" gives the name "a" and the text "b=c". An empty
    // name is rejected, but an empty text such as "a=" is kept.
    const size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0) {
      error = "--entry-comment takes NAME=TEXT, the entry's name as it is stored";
      return false;
    }
    std::string name = value.substr(0, equals), text = value.substr(equals + 1);
    // Parsing stops at the first comment that is too long, and the entries read before it stay in
    // changes.
    if (!FitsTheFormat(text, "the comment of " + name, error, tooLong)) return false;
    changes.entries.emplace_back(std::move(name), std::move(text));
  }
  return true;
}

// Every name is looked up before anything is changed. If any name is missing, the archive and its
// entries are left as they were.
std::vector<std::string> ApplyComments(TZORAzi& zip, const CommentChanges& changes) {
  std::vector<int> indexes;
  std::vector<std::string> missing;
  for (const auto& [name, text] : changes.entries) {
    int found = -1;
    // The stored name must match exactly, whatever zip.IgnoreCase says, and the loop keeps the
    // lowest index that matches.
    for (int i = 0; i < zip.EntryCount() && found < 0; ++i)
      if (zip.Entry(i).StoredName() == name) found = i;
    if (found < 0) missing.push_back(name);
    // An index is pushed even for a missing name, so indexes stays aligned with changes.entries.
    indexes.push_back(found);
  }
  if (!missing.empty()) return missing;
  // An empty archive comment is still set here, because only an absent optional skips the call.
  if (changes.archive) zip.SetArchiveComment(*changes.archive);
  for (size_t k = 0; k < indexes.size(); ++k)
    zip.SetEntryComment(indexes[k], changes.entries[k].second);
  return missing;
}

}  // namespace tarvex::cli
