// SPDX-License-Identifier: MIT
// Opening an archive for the commands: the name, the incomplete-archive
// policy, and the directory read with errors turned into exceptions.
#pragma once

#include <string>
#include <string_view>

#include "cli/options.h"
#include "zip/vodizora.h"

namespace tarvex::cli {

// The --incomplete option's values: multi (refuse), bad (rebuild from local
// headers), notzip.
bool ParseIncompleteMode(const Options& opts, TIncompleteZipMode& mode, std::string& error);
// Sets the name and reads the directory. Raises the engine's exceptions; a
// missing end record under izAssumeMulti raises "Incomplete Zip File" rather
// than giving an empty listing.
void OpenArchive(TVODIzOra& zip, const std::string& name, TIncompleteZipMode mode);
// --charset NAME (the legacy code page of names without a UTF-8 mark) and
// --ignore-case (patterns and names compared without letter case), taken by
// every command that reads names. Set before the directory is read.
bool ApplyNameOptions(const Options& opts, TVODIzOra& zip, std::string& error);
// --threads N (1 to 64): how many threads the run may use; one per core when
// it is not given.
bool ApplyThreadOption(const Options& opts, TVODIzOra& zip, std::string& error);
// An entry's name as the engine keeps it, shown as it is stored:
// "dir\sub\" -> "dir/sub/", and a backslash of a Linux name is one again
// (fsutil/pathutil.h); control characters escaped as EscapeControls does.
std::string DisplayPath(const std::string& stored);
// Text for the terminal: control characters (C0 and DEL) of a name are shown
// in caret notation (ESC as ^[, CR as ^M, DEL as ^?), as unzip does, so that a
// name can neither move the cursor nor fake other lines. The bytes of the
// files written are unchanged.
std::string EscapeControls(std::string_view text);
// The words for a skipped entry: "wrong password", "file exists", or the
// reader's own text for an unsupported method or encryption or a failed
// authentication code.
std::string SkipReasonText(const TVODIzOra& zip, TSkipReason reason);
std::string FormatDate(TDateTime value);
// The pieces of a line of many that a run prints, appended to out: the path
// as DisplayPath shows it, and a text padded with spaces to width bytes on
// the right (as printf's %-Ns) or on the left (%Ns).
void AppendDisplayPath(std::string& out, std::string_view stored);
void AppendLeft(std::string& out, const std::string& text, size_t width);
void AppendRight(std::string& out, const std::string& text, size_t width);
// Writes the line to standard output as it is.
void PrintLine(const std::string& line);
// A file of no bytes is no zip archive for list, test and extract (as for
// unzip): says so and returns true.
bool RefuseEmptyFile(TVODIzOra& zip, const std::string& name);
// Prints what the reader had to work around to read the archive at all (a
// rebuilt directory, junk before the end record); true when there was
// anything: the archive is damaged even when every entry reads. Offsets
// shifted by a prefix are printed too, but leave the archive sound.
bool ReportDirectoryWarnings(const TVODIzOra& zip);

}  // namespace tarvex::cli
