#include "settings.h"

#include <QSettings>

#include "platform/install_paths.h"

namespace tarvex::app {

static const char* const kOrganisation = "Halvern";
static const char* const kApplication = "myTarvex";
static const char* const kLastFile = "LastFile";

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

QString HelpFilePath() {
  return QString::fromStdString(platform::HelpDocumentPath());
}

}  // namespace tarvex::app
