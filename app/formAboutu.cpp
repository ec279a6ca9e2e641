// SPDX-License-Identifier: MIT
#include "formAboutu.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "formHelp.h"
#include "settings.h"

namespace tarvex::app {

TFormAbout::TFormAbout(QWidget* parent) : QDialog(parent) {
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  setWindowTitle(tr("About %1").arg(kVersionString));
  // Wide enough that a window manager's title bar shows the whole title
  // with the version, beside its buttons.
  const int title =
      QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle());
  resize(std::max(334, title + 160), 130);
  auto* layout = new QVBoxLayout(this);
  // The version in the box itself: window managers cut or hide titles.
  Version = new QLabel(kVersionString, this);
  Version->setObjectName("AboutVersion");
  QFont big = Version->font();
  big.setBold(true);
  Version->setFont(big);
  Version->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(Version);
  Edit1 = new QLineEdit(kRightsNotice, this);
  Edit1->setAccessibleName(tr("Copyright"));
  Edit1->setReadOnly(true);
  Edit1->setFrame(false);
  Edit1->setBackgroundRole(QPalette::Window);
  Edit1->installEventFilter(this);
  Edit1->deselect();
  layout->addWidget(Edit1);
  auto* buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), tr("Close"), this);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  layout->addLayout(buttons);
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
  // The notice never shows highlighted: Qt selects a line edit's text when it
  // gains the focus by tab, so clear the selection right after.
  if (watched == Edit1 && event->type() == QEvent::FocusIn)
    QTimer::singleShot(0, Edit1, [this] { Edit1->deselect(); });
  return QDialog::eventFilter(watched, event);
}

}  // namespace tarvex::app
