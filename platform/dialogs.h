// The engine's window onto the user: message boxes, file and directory
// dialogs, the busy cursor and "process pending messages". The engine only
// calls through this interface; a program installs its own implementation
// (the Qt program, the command line). Without one, dialogs are cancelled,
// message boxes get their default button and the rest does nothing.
#pragma once

#include <memory>
#include <string>

namespace tarvex::platform {

enum TMsgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel, mbRetryCancel, mbAbortRetryIgnore };
enum TModalResult {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7
};
enum TMsgIcon { miNone, miInformation, miWarning, miError, miQuestion };

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  // defaultResult is the button a user gets by pressing Enter; the headless
  // default answers with it.
  virtual int MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                         TMsgIcon icon, int defaultResult);
  // Return false when cancelled; fileName carries the initial and chosen name.
  virtual bool OpenFileDialog(const std::string& title, const std::string& filter,
                              std::string& fileName);
  virtual bool SaveFileDialog(const std::string& title, const std::string& filter,
                              std::string& fileName);
  virtual bool SelectDirectory(const std::string& title, std::string& directory);
  virtual void SetBusyCursor(bool busy);
  virtual void ProcessMessages();
};

// The installed implementation (the headless default when none is installed).
TDialogs& Dialogs();
// Installs d (nullptr restores the default); returns the previous one.
std::shared_ptr<TDialogs> InstallDialogs(std::shared_ptr<TDialogs> d);

// Default button of a button set: the first one.
int FirstButton(TMsgButtons buttons);

}  // namespace tarvex::platform
