// SPDX-License-Identifier: MIT
// The window's message conventions, all through the host the window was
// given (zip/host.h), so that a test host can answer them: a plain message carries the
// application title and an OK button; warning, information and confirmation
// boxes carry the matching icon and standard caption.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QString>

#include "base/exceptions.h"
#include "settings.h"
#include "zip/host.h"

namespace tarvex::app {

// A box's standard caption, in the user's language.
inline std::string Caption(const char* english) {
  return QCoreApplication::translate("Messages", english).toStdString();
}

inline void ShowMessage(THost& host, const QString& text) {
  host.MessageBox(text.toStdString(), kApplicationTitle.toStdString(), platform::mbOK,
                  platform::miNone, platform::mrOk);
}

inline void ShowWarning(THost& host, const QString& text) {
  host.MessageBox(text.toStdString(), Caption(QT_TRANSLATE_NOOP("Messages", "Warning")),
                  platform::mbOK, platform::miWarning, platform::mrOk);
}

inline void ShowInformation(THost& host, const QString& text) {
  host.MessageBox(text.toStdString(), Caption(QT_TRANSLATE_NOOP("Messages", "Information")),
                  platform::mbOK, platform::miInformation, platform::mrOk);
}

// True when the user answers Yes.
inline bool Confirm(THost& host, const QString& text) {
  return host.MessageBox(text.toStdString(), Caption(QT_TRANSLATE_NOOP("Messages", "Confirm")),
                         platform::mbYesNo, platform::miQuestion,
                         platform::mrYes) == platform::mrYes;
}

// The error box shown for an exception that ended a command.
inline void ShowError(THost& host, const QString& text) {
  host.MessageBox(text.toStdString(), kApplicationTitle.toStdString(), platform::mbOK,
                  platform::miError, platform::mrOk);
}

// Ends a command without any further message (after the command has told
// the user what happened).
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// The wait cursor for the length of a command; restored also when the
// command ends with an exception.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace tarvex::app
