// SPDX-License-Identifier: MIT
// The program's names and the values it remembers between runs.
#pragma once

#include <QString>
#include <QStringList>

#include "base/version.h"
#include "zip/format/sorted_zip.h"

namespace tarvex::app {

inline const QString kVersionString =
    QStringLiteral("Halvern's Tarvex Version ") + QLatin1String(tarvex::kVersionShort);
inline const QString kApplicationTitle = QStringLiteral("Halvern's Tarvex");
// The About box's rights field: the licence in LICENSE.
inline const QString kRightsNotice =
    QStringLiteral("Copyright (c) 2026 the Tarvex developers. MIT licence.");
inline const QString kInstanceName = QStringLiteral("ruvudor");
inline const QString kHelpFileName = QStringLiteral("tarvexHelp.htm");

// The values live in ~/.config/tarvex/tarvex.conf (QSettings "tarvex"/"tarvex").
// Copies the values of the file earlier releases wrote
// (~/.config/Halvern/myTarvex.conf) when the new file does not exist yet;
// true when it copied them. Called once at start, before anything is read.
bool AdoptOldSettings();

// Stores the last archive name (LastFile).
void saveLastFilename(const QString& name);
// The remembered archive name, or empty text when none was stored.
QString getLastFilename();

// How many threads an operation may use ("Threads"); 0 when none was
// stored, which leaves the engine's default of one per core.
int getThreadCount();
// 0 stores "one per core"; values beyond 1..kMaxThreads are brought into it.
inline constexpr int kMaxThreads = 64;
void saveThreadCount(int threads);
// The compression level of files the Zip page adds ("PackLevel"): 0 stores,
// 1 to 12 compress, 9 when none was stored.
inline constexpr int kDefaultPackLevel = 9;
int getPackLevel();
// Values beyond 0..12 are brought into it.
void savePackLevel(int level);
// The archives opened or written last, newest first (at most kRecentMax,
// kept next to LastFile); saveLastFilename adds to the front.
inline constexpr int kRecentMax = 10;
QStringList getRecentFiles();
void clearRecentFiles();

// Preferences of the program, kept with the values above.
struct TPreferences {
  QString charset;          // legacy code page of names without a UTF-8 mark; empty: cp437
  bool storeLinks = false;  // zip symbolic links as links, not what they point to
  bool entryTree = false;   // the entry list shows folders as a tree
  // The entry list's order ("SortMode", the reader's sort mode numbers:
  // ByName 0 ... ByNone 7), and whether it runs the other way round.
  TZipSortMode sortMode = ByNone;
  bool sortReversed = false;
};
TPreferences getPreferences();
void savePreferences(const TPreferences& preferences);

// The tutorial document beside the program or where it was installed.
QString HelpFilePath();
// The README: beside the program (the build folder), else where it was
// installed (share/doc/tarvex).
QString ReadmePath();

}  // namespace tarvex::app
