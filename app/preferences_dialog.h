// SPDX-License-Identifier: MIT
// The Preferences dialog: settings that have no menu item of their own.
// The number of threads a run may use and the level files are compressed at.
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
  // The Zip page's compression level, 0..12.
  QSpinBox* LevelBox = nullptr;
};

inline constexpr const char* kPreferencesDialogName = "PreferencesDialog";

}  // namespace tarvex::app
