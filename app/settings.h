// The program's names and the values it remembers between runs.
#pragma once

#include <QString>

namespace tarvex::app {

inline const QString kVersionString = QStringLiteral("Halvern's Tarvex Version 1.106");
inline const QString kApplicationTitle = QStringLiteral("Halvern's Tarvex");
inline const QString kInstanceName = QStringLiteral("ruvudor");
inline const QString kHelpFileName = QStringLiteral("tarvexHelp.htm");

// Stores the last archive name (QSettings "Halvern"/"myTarvex", LastFile).
void saveLastFilename(const QString& name);
// The remembered archive name, or empty text when none was stored.
QString getLastFilename();

// How many threads an operation may use ("Threads"); 0 when none was
// stored, which leaves the engine's default of one per core.
int getThreadCount();

// The tutorial document beside the program's own executable.
QString HelpFilePath();

}  // namespace tarvex::app
