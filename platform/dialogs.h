// SPDX-License-Identifier: MIT
// The buttons, icons and answers of a message box, shared by the engine's
// host interface (zip/host.h) and the programs that implement it.
#pragma once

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

// Default button of a button set: the first one.
int FirstButton(TMsgButtons buttons);

}  // namespace tarvex::platform
