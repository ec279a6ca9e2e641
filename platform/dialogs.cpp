// SPDX-License-Identifier: MIT
#include "platform/dialogs.h"

namespace tarvex::platform {

// The result of the first button of the set; mbOK, mbOKCancel and values outside the listed sets
// give mrOk.
int FirstButton(TMsgButtons buttons) {
  switch (buttons) {
    case mbYesNo:
    case mbYesNoCancel:
      return mrYes;
    case mbRetryCancel:
      return mrRetry;
    case mbAbortRetryIgnore:
      return mrAbort;
    default:
      return mrOk;
  }
}

}  // namespace tarvex::platform
