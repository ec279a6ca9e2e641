// SPDX-License-Identifier: MIT
// The program in the user's language: our own translation (tarvex_LL.qm)
// and Qt's own, for the standard dialogs and buttons. English is the
// language of the source and needs no file.
#pragma once

#include <QLocale>
#include <QStringList>

namespace tarvex::app {

// Where tarvex_LL.qm is looked for: beside the program (a build tree keeps
// it in translations/ there), then below the installed prefix.
QStringList TranslationFolders();

// Installs our translation and Qt's for the locale into the application,
// replacing any installed before; true when ours was found.
bool InstallTranslations(const QLocale& locale);

}  // namespace tarvex::app
