// SPDX-License-Identifier: MIT
// The Preferences dialog: settings that have no menu item of their own.
// For now the number of threads a run may use.
#pragma once

#include <QDialog>

class QSpinBox;

namespace tarvex::app {

class TPreferencesDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows the stored values.
  explicit TPreferencesDialog(QWidget* parent = nullptr);
  // Stores the values shown (called when the dialog is accepted).
  void Save() const;

  // 0 ("Automatic": one per core) or 1..64.
  QSpinBox* ThreadsBox = nullptr;
};

inline constexpr const char* kPreferencesDialogName = "PreferencesDialog";

}  // namespace tarvex::app
