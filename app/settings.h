// The program's names and the one value it remembers between runs.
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

// The tutorial document beside the program or where it was installed.
QString HelpFilePath();

}  // namespace tarvex::app
