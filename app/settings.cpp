#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace tarvex::app {

static const char* const kOrganisation = "Halvern";
static const char* const kApplication = "myTarvex";
static const char* const kLastFile = "LastFile";
static const char* const kThreads = "Threads";

void saveLastFilename(const QString& name) {
  QSettings settings(kOrganisation, kApplication);
  settings.setValue(kLastFile, name);
  // A settings file that cannot be written is not worth a message: the
  // value only saves the user one open command at the next start.
  settings.sync();
}

QString getLastFilename() {
  QSettings settings(kOrganisation, kApplication);
  return settings.value(kLastFile).toString();
}

int getThreadCount() {
  QSettings settings(kOrganisation, kApplication);
  bool ok = false;
  const int threads = settings.value(kThreads).toInt(&ok);
  return ok && threads > 0 ? threads : 0;
}

QString HelpFilePath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(kHelpFileName);
}

}  // namespace tarvex::app
