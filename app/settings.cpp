// SPDX-License-Identifier: MIT
#include "settings.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>

#include "platform/install_paths.h"
#include "zip/zorazi.h"

namespace tarvex::app {

// ~/.config/tarvex/tarvex.conf
static const char* const kOrganisation = "tarvex";
// Every function builds its own QSettings from this pair instead of holding one open.
static const char* const kApplication = "tarvex";
// Where earlier releases kept the same values: ~/.config/Halvern/myTarvex.conf
static const char* const kOldOrganisation = "Halvern";
// This pair is read only by AdoptOldSettings.
static const char* const kOldApplication = "myTarvex";
// These are key names. The preference keys are written as literals in getPreferences and
// savePreferences.
static const char* const kLastFile = "LastFile";
static const char* const kThreads = "Threads";
static const char* const kPackLevel = "PackLevel";
static const char* const kRecentFiles = "RecentFiles";

// Returns false when the new file already exists or the old one does not. Returns true only after
// the keys were copied and sync reported no error.
bool AdoptOldSettings() {
  QSettings settings(kOrganisation, kApplication);
  if (QFileInfo::exists(settings.fileName())) return false;
  const QSettings old(kOldOrganisation, kOldApplication);
  if (!QFileInfo::exists(old.fileName())) return false;
  // Copied, not moved: an older release started again still finds its file.
  // Once the new file exists the old one is never read again.
  for (const QString& key : old.allKeys()) settings.setValue(key, old.value(key));
  settings.sync();
  return settings.status() == QSettings::NoError;
}

// An empty name clears LastFile but leaves the recent list alone. A known name moves to the front:
// saving a to [b,a,c] gives [a,b,c]. The oldest entries are dropped beyond kRecentMax.
void saveLastFilename(const QString& name) {
  QSettings settings(kOrganisation, kApplication);
  settings.setValue(kLastFile, name);
  if (!name.isEmpty()) {
    QStringList recent = settings.value(kRecentFiles).toStringList();
    recent.removeAll(name);
    recent.prepend(name);
    while (recent.size() > kRecentMax) recent.removeLast();
    settings.setValue(kRecentFiles, recent);
  }
  // A settings file that cannot be written is not worth a message: the
  // value only saves the user one open command at the next start.
  settings.sync();
}

// Empty when no LastFile is stored.
QString getLastFilename() {
  QSettings settings(kOrganisation, kApplication);
  return settings.value(kLastFile).toString();
}

// An empty list when the key is missing.
QStringList getRecentFiles() {
  return QSettings(kOrganisation, kApplication).value(kRecentFiles).toStringList();
}

void clearRecentFiles() {
  QSettings settings(kOrganisation, kApplication);
  settings.remove(kRecentFiles);
  settings.sync();
}

// Missing keys give the TPreferences defaults. The range check relies on ByName..ByNone being
// contiguous numbers: a stored 42 or a non-number both read as ByNone.
TPreferences getPreferences() {
  QSettings settings(kOrganisation, kApplication);
  TPreferences p;
  p.charset = settings.value("Charset").toString();
  p.storeLinks = settings.value("StoreSymLinks", false).toBool();
  p.entryTree = settings.value("EntryTree", false).toBool();
  bool ok = false;
  const int mode = settings.value("SortMode").toInt(&ok);
  // A number no mode has reads as the archive's order.
  p.sortMode = ok && mode >= ByName && mode <= ByNone ? static_cast<TZipSortMode>(mode) : ByNone;
  p.sortReversed = settings.value("SortReversed", false).toBool();
  return p;
}

// sortMode is stored as an int so that getPreferences can range-check it.
void savePreferences(const TPreferences& p) {
  QSettings settings(kOrganisation, kApplication);
  settings.setValue("Charset", p.charset);
  settings.setValue("StoreSymLinks", p.storeLinks);
  settings.setValue("EntryTree", p.entryTree);
  settings.setValue("SortMode", static_cast<int>(p.sortMode));
  settings.setValue("SortReversed", p.sortReversed);
  settings.sync();
}

// A missing key, a non-number or a value of 0 or below gives 0. Values above the limit are cut, so
// a stored 100 reads as kMaxThreads, 64.
int getThreadCount() {
  QSettings settings(kOrganisation, kApplication);
  bool ok = false;
  const int threads = settings.value(kThreads).toInt(&ok);
  return ok && threads > 0 ? std::min(threads, kMaxThreads) : 0;
}

// Clamped to 0..kMaxThreads: -3 stores 0 and 100 stores 64.
void saveThreadCount(int threads) {
  QSettings settings(kOrganisation, kApplication);
  settings.setValue(kThreads, std::clamp(threads, 0, kMaxThreads));
  settings.sync();
}

// A missing or non-numeric key gives kDefaultPackLevel. A stored 0 is kept, and -1 reads as 0.
int getPackLevel() {
  QSettings settings(kOrganisation, kApplication);
  bool ok = false;
  const int level = settings.value(kPackLevel).toInt(&ok);
  return ok ? std::clamp(level, 0, TZORAzi::kHighestPackLevel) : kDefaultPackLevel;
}

// Clamped the same way getPackLevel clamps its reads.
void savePackLevel(int level) {
  QSettings settings(kOrganisation, kApplication);
  settings.setValue(kPackLevel, std::clamp(level, 0, TZORAzi::kHighestPackLevel));
  settings.sync();
}

// Converts the platform helper's std::string path, read as UTF-8.
QString HelpFilePath() {
  return QString::fromStdString(platform::HelpDocumentPath());
}

}  // namespace tarvex::app

namespace tarvex::app {

// Converted the same way as HelpFilePath.
QString ReadmePath() {
  return QString::fromStdString(platform::ReadmeDocumentPath());
}

}  // namespace tarvex::app
