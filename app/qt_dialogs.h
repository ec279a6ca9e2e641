// SPDX-License-Identifier: MIT
// The program's host (zip/host.h): the engine's questions answered with Qt
// message boxes, file and directory dialogs and the wait cursor.
#pragma once

#include <QString>

#include "zip/host.h"

class QWidget;

namespace tarvex::app {

// "Zip Files|*.zip|All Files|*.*" becomes "Zip Files (*.zip);;All Files (*)".
QString QtFilter(const std::string& filter);
// The extension of the first pattern of such a filter ("zip"), or empty.
QString FirstExtension(const std::string& filter);
// The extension of one Qt name filter ("Exe Files (*.exe)" gives "exe"), or
// empty when it has none or several.
QString ExtensionOfQtFilter(const QString& filter);

class TQtDialogs : public THost {
 public:
  int MessageBox(const std::string& text, const std::string& caption, platform::TMsgButtons buttons,
                 platform::TMsgIcon icon, int defaultResult) override;
  bool OpenFileDialog(const std::string& title, const std::string& filter,
                      std::string& fileName) override;
  bool SaveFileDialog(const std::string& title, const std::string& filter,
                      std::string& fileName) override;
  bool SelectDirectory(const std::string& title, std::string& directory) override;
  void SetBusyCursor(bool busy) override;

 private:
  int ShowMessageBox(const std::string& text, const std::string& caption,
                     platform::TMsgButtons buttons, platform::TMsgIcon icon, int defaultResult);
  bool AskSaveFile(const std::string& title, const std::string& filter, std::string& fileName);

  // The engine pairs its busy calls loosely (a failed read may switch the
  // cursor off twice), so only one override cursor is ever pushed.
  bool busy_ = false;
};

}  // namespace tarvex::app
