// SPDX-License-Identifier: MIT
// The comment options of add and comment: --comment TEXT or --comment-file
// FILE for the archive, --entry-comment NAME=TEXT (repeated) for entries,
// checked before anything is written and applied to an archive read.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "zip/zorazi.h"

namespace tarvex::cli {

// A zip archive stores a comment's length in two bytes.
constexpr size_t kMaxCommentBytes = 65535;

struct CommentChanges {
  std::optional<std::string> archive;                        // "" removes the comment
  std::vector<std::pair<std::string, std::string>> entries;  // stored name, text
  bool Any() const { return archive || !entries.empty(); }
};

// Reads the options; false with the message in error when they are wrong,
// with tooLong set when a comment does not fit the format.
bool ParseCommentOptions(const Options& opts, CommentChanges& changes, std::string& error,
                         bool& tooLong);

// Sets the comments on the archive whose directory zip has read, once every
// named entry has been found; the names not found otherwise (nothing set).
std::vector<std::string> ApplyComments(TZORAzi& zip, const CommentChanges& changes);

}  // namespace tarvex::cli

namespace tarvex::cli {

// Reads the archive, applies the changes and writes it again, entries
// copied as they are; an exit status. A name not found changes nothing.
int WriteComments(const std::string& archive, const CommentChanges& changes, bool inPlace,
                  bool quiet);

}  // namespace tarvex::cli
