// SPDX-License-Identifier: MIT
// Renaming entries: the archive is rewritten like a removal that removes
// nothing. Every entry is copied as it is stored (its data, extra fields and
// times untouched); a renamed one gets a local header and a central record
// with its new name. All new names are checked before the first byte is
// written, so a refused name leaves the archive as it was.
#include <unordered_map>
#include <unordered_set>

#include "fsutil/pathutil.h"
#include "platform/files.h"
#include "zip/format/extra_fields.h"
#include "zip/write/rewrite_run.h"
#include "zip/zorazi.h"

namespace tarvex {

namespace {

// A name as the user knows it: slashes between folders.
std::string Shown(std::string name) {
  SwapSlashes(name);
  return name;
}

bool NamesFolder(const std::string& name) {
  return !name.empty() && name.back() == '\\';
}

// Why a stored name cannot be the new name of an entry; empty when it can.
// Extraction would drop the parts refused here, so the entry would not come
// out under the name the user gave it.
std::string NameRefusal(const std::string& to) {
  const bool folder = NamesFolder(to);
  const std::string body = folder ? to.substr(0, to.size() - 1) : to;
  if (body.empty()) return "a name cannot be empty";
  if (body.front() == '\\') return "a name cannot be absolute";
  if (body.size() >= 2 && body[1] == ':') return "a name cannot start with a drive";
  if (to.size() > 0xFFFF) return "a name cannot be longer than 65,535 bytes";
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('\\', start);
    if (end == std::string::npos) end = body.size();
    const std::string part = body.substr(start, end - start);
    if (part.empty()) return "a name cannot have an empty folder name";
    if (part == "." || part == "..") return "a name cannot have a \"" + part + "\" part";
    start = end + 1;
  }
  return {};
}

// The folders a stored name lies in, without their separators: a\b\c lies in
// a and a\b.
std::vector<std::string> FoldersOf(const std::string& name) {
  std::vector<std::string> folders;
  for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1))
    folders.push_back(name.substr(0, at));
  return folders;
}

[[noreturn]] void Refuse(const TEntryRename& r, const std::string& why) {
  throw EBadEntryName("Cannot rename " + Shown(r.from) + " to " + Shown(r.to) + ": " + why);
}

}  // namespace

int TZORAzi::RenameEntries(const std::vector<TEntryRename>& renames) {
  if (MultiZipInfo().MultiMode != mmNone)
    throw EBadZipFile("Entries cannot be renamed while writing volumes: " + ZipName());
  if (!platform::FileExists(ZipName()))
    throw EBadZipFile("The archive does not exist: " + ZipName());
  TRewritePlan plan;
  plan.kind = TRewriteKind::Rename;
  for (TEntryRename r : renames) {
    // A folder keeps being one: its new name ends in a backslash too.
    if (NamesFolder(r.from) && !NamesFolder(r.to)) r.to += '\\';
    if (!NamesFolder(r.from) && NamesFolder(r.to)) Refuse(r, "a file cannot become a folder");
    if (std::string why = NameRefusal(r.to); !why.empty()) Refuse(r, why);
    plan.renames.push_back(std::move(r));
  }
  FilesList().Clear();
  return Rewrite(std::move(plan));
}

// The new names of the old entries (empty: the entry keeps its name),
// checked against each other and against the names that stay.
int TRewriteRun::MergeForRenaming() {
  const int count = zip_.masterList_ ? zip_.masterList_->Count() : 0;
  std::vector<std::string> newNames(static_cast<size_t>(count));
  std::vector<bool> used(plan_.renames.size(), false);
  for (int i = 0; i < count; ++i) {
    const std::string name = zip_.masterList_->Get(i)->FullName();
    const std::string key = zip_.NameKey(name);
    for (size_t k = 0; k < plan_.renames.size(); ++k) {
      const TEntryRename& r = plan_.renames[k];
      const std::string from = zip_.NameKey(r.from);
      const bool hit = NamesFolder(r.from) ? key.compare(0, from.size(), from) == 0 : key == from;
      if (!hit) continue;
      newNames[static_cast<size_t>(i)] = r.to + name.substr(r.from.size());
      used[k] = true;
      break;
    }
  }
  for (size_t k = 0; k < plan_.renames.size(); ++k)
    if (!used[k])
      throw ENothingToDo("Nothing to do: no entry " + Shown(plan_.renames[k].from) + " in " +
                         zip_.ZipName());
  // Every name of the new archive, from the entries that stay as they are
  // and the renamed ones: a second entry of a name would hide the first.
  std::unordered_map<std::string, int> taken;
  for (int i = 0; i < count; ++i)
    if (newNames[static_cast<size_t>(i)].empty() && !damaged_.Contains(i))
      taken.emplace(zip_.NameKey(zip_.masterList_->Get(i)->FullName()), i);
  int renamed = 0;
  for (int i = 0; i < count; ++i) {
    const std::string& to = newNames[static_cast<size_t>(i)];
    if (to.empty() || damaged_.Contains(i)) continue;
    if (!taken.emplace(zip_.NameKey(to), i).second)
      Refuse({zip_.masterList_->Get(i)->FullName(), to},
             "the archive already has an entry of that name");
    if (to.size() > 0xFFFF)
      Refuse({zip_.masterList_->Get(i)->FullName(), to}, "the name is too long");
    ++renamed;
  }
  RefuseFileFolderClashes(newNames, taken);
  for (int i = 0; i < count; ++i) {
    TZipHeaderInfo& old = *zip_.masterList_->Get(i);
    if (damaged_.Contains(i)) {
      ++dropped_;
      continue;
    }
    if (old.CommentLength != 0 && !old.Comment()) zip_.EntryComment(i);
    const std::string& to = newNames[static_cast<size_t>(i)];
    if (!to.empty()) RenameKeptEntry(old, i, to);
    KeepOldEntry(old, i);
  }
  return renamed;
}

// A file and a folder of one name cannot both be extracted: a renamed entry
// may not become one where the other is.
void TRewriteRun::RefuseFileFolderClashes(const std::vector<std::string>& newNames,
                                          const std::unordered_map<std::string, int>& taken) {
  std::unordered_set<std::string> files;
  std::unordered_set<std::string> folders;
  for (const auto& [key, index] : taken) {
    if (!NamesFolder(key)) files.insert(key);
    for (std::string& folder : FoldersOf(key)) folders.insert(std::move(folder));
  }
  for (size_t i = 0; i < newNames.size(); ++i) {
    const std::string& to = newNames[i];
    if (to.empty()) continue;
    const std::string key = zip_.NameKey(to);
    bool clash = !NamesFolder(key) && folders.contains(key);
    for (const std::string& folder : FoldersOf(key)) clash = clash || files.contains(folder);
    if (clash)
      Refuse({zip_.masterList_->Get(static_cast<int>(i))->FullName(), to},
             "a file and a folder would have the same name");
  }
}

// The record takes its new name; CopyKeptEntry then finds the old name bytes
// no longer naming it and writes the name in this engine's encoding. A
// Unicode Path field in the central record was made for the old name: it
// goes (readers would ignore it, its check no longer matching, but it is
// dead weight).
void TRewriteRun::RenameKeptEntry(TZipHeaderInfo& entry, int index, const std::string& name) {
  renamed_.push_back({index, entry.FullName(), std::string(entry.CentralExtra()),
                      entry.CentralNameCrc, entry.CentralNameKnown, entry.CentralNameVerbatim});
  entry.SetFullName(name);
  bool hadUnicodePath = false;
  const std::string extra =
      WithoutExtraField(std::string(entry.CentralExtra()), kExtraUnicodePath, hadUnicodePath);
  if (hadUnicodePath) {
    entry.SetCentralExtra(extra);
    entry.CentralExtraLength = static_cast<uint16_t>(extra.size());
  }
  // The central record is written with the name itself: a later check of a
  // local header against it compares the name alone.
  entry.CentralNameKnown = true;
  entry.CentralNameVerbatim = true;
  entry.CentralNameCrc = 0;
}

// The old list keeps describing the old archive.
void TRewriteRun::RestoreRenamedEntries() {
  for (const TRenamedEntry& r : renamed_) {
    TZipHeaderInfo& entry = *zip_.masterList_->Get(r.index);
    entry.SetFullName(r.name);
    entry.SetCentralExtra(r.centralExtra);
    entry.CentralExtraLength = static_cast<uint16_t>(r.centralExtra.size());
    entry.CentralNameCrc = r.centralNameCrc;
    entry.CentralNameKnown = r.centralNameKnown;
    entry.CentralNameVerbatim = r.centralNameVerbatim;
  }
  renamed_.clear();
}

}  // namespace tarvex
