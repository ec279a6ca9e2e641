// SPDX-License-Identifier: MIT
#include "preferences_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "settings.h"
#include "zip/vodizora.h"

namespace tarvex::app {

TPreferencesDialog::TPreferencesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(kPreferencesDialogName);
  setWindowTitle("Preferences");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  ThreadsBox = new QSpinBox(this);
  ThreadsBox->setObjectName("ThreadsBox");
  ThreadsBox->setRange(0, kMaxThreads);
  ThreadsBox->setSpecialValueText(
      QString("Automatic (%1, one per core)").arg(DefaultThreadCount()));
  ThreadsBox->setValue(getThreadCount());
  ThreadsBox->setToolTip(
      "How many threads zipping and unzipping may use. The archives written are the same with "
      "any number.");
  auto* label = new QLabel("&Threads:", this);
  label->setBuddy(ThreadsBox);
  form->addRow(label, ThreadsBox);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(this, &QDialog::accepted, this, &TPreferencesDialog::Save);
}

void TPreferencesDialog::Save() const {
  saveThreadCount(ThreadsBox->value());
}

}  // namespace tarvex::app
