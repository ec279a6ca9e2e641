// SPDX-License-Identifier: MIT
#include "preferences_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "settings.h"
#include "zip/vodizora.h"
#include "zip/zorazi.h"

namespace tarvex::app {

// Each spin box starts at the stored value; nothing is written until the dialog is accepted.
TPreferencesDialog::TPreferencesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(kPreferencesDialogName);
  setWindowTitle(tr("Preferences"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  ThreadsBox = new QSpinBox(this);
  ThreadsBox->setObjectName("ThreadsBox");
  ThreadsBox->setRange(0, kMaxThreads);
  // The special value text only replaces 0 on screen, together with the current default count; 0
  // itself is what is stored for the automatic choice.
  ThreadsBox->setSpecialValueText(tr("Automatic (%1, one per core)").arg(DefaultThreadCount()));
  ThreadsBox->setValue(getThreadCount());
  ThreadsBox->setToolTip(
      tr("How many threads zipping and unzipping may use. The archives written are the same "
         "with any number."));
  auto* label = new QLabel(tr("&Threads:"), this);
  label->setBuddy(ThreadsBox);
  form->addRow(label, ThreadsBox);
  LevelBox = new QSpinBox(this);
  LevelBox->setObjectName("LevelBox");
  LevelBox->setRange(0, TZORAzi::kHighestPackLevel);
  // Level 0 shows as "0 (store)"; the value kept is still 0.
  LevelBox->setSpecialValueText(tr("0 (store)"));
  LevelBox->setValue(getPackLevel());
  LevelBox->setToolTip(
      tr("How hard files added on the Zip page are compressed: 0 stores them, 1 is the fastest, "
         "9 the default; 10 to 12 make archives a few per cent smaller and take several times "
         "longer."));
  auto* levelLabel = new QLabel(tr("Compression &level:"), this);
  levelLabel->setBuddy(LevelBox);
  form->addRow(levelLabel, LevelBox);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Save is tied to accepted, so Cancel, Escape or closing the window leave the stored settings as
  // they were.
  connect(this, &QDialog::accepted, this, &TPreferencesDialog::Save);
}

// The values are written as shown; the spin box ranges keep them within 0..kMaxThreads and
// 0..kHighestPackLevel.
void TPreferencesDialog::Save() const {
  saveThreadCount(ThreadsBox->value());
  savePackLevel(LevelBox->value());
}

}  // namespace tarvex::app
