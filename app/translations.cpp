// SPDX-License-Identifier: MIT
#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

// The installed folder relative to the installed program, set by the build.
#ifndef TARVEX_TRANSLATIONS_FROM_BIN
#define TARVEX_TRANSLATIONS_FROM_BIN "../share/tarvex/translations"
#endif

namespace tarvex::app {

namespace {

// The translators in use; owned by the application.
QTranslator* ours = nullptr;
QTranslator* qts = nullptr;

void Replace(QTranslator*& slot, QTranslator* next) {
  if (slot) {
    QCoreApplication::removeTranslator(slot);
    delete slot;
    slot = nullptr;
  }
  if (!next) return;
  QCoreApplication::installTranslator(next);
  slot = next;
}

}  // namespace

QStringList TranslationFolders() {
  const QDir program(QCoreApplication::applicationDirPath());
  return {program.filePath("translations"),
          QDir::cleanPath(program.filePath(TARVEX_TRANSLATIONS_FROM_BIN))};
}

bool InstallTranslations(const QLocale& locale) {
  // Qt's catalogue "qt" gathers its modules' ones; some systems ship only
  // "qtbase".
  auto* qt = new QTranslator(QCoreApplication::instance());
  const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (qt->load(locale, "qt", "_", qtFolder) || qt->load(locale, "qtbase", "_", qtFolder)) {
    Replace(qts, qt);
  } else {
    delete qt;
    Replace(qts, nullptr);
  }
  auto* own = new QTranslator(QCoreApplication::instance());
  for (const QString& folder : TranslationFolders()) {
    if (own->load(locale, "tarvex", "_", folder)) {
      Replace(ours, own);
      return true;
    }
  }
  delete own;
  Replace(ours, nullptr);
  return false;
}

}  // namespace tarvex::app
