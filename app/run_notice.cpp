// SPDX-License-Identifier: MIT
#include "run_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace tarvex::app {

// The notice starts hidden until Tell fills it. Close only hides it, so the same frame is reused
// for the next result.
TRunNotice::TRunNotice(QWidget* parent) : QFrame(parent) {
  setObjectName("RunNotice");
  setFrameShape(QFrame::StyledPanel);
  setAccessibleName(tr("Result of the extraction"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 3, 3, 3);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
  layout->addWidget(icon);
  Message = new QLabel(this);
  Message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(Message, 1);
  ShowFiles = new QPushButton(tr("Show the files"), this);
  ShowFiles->setAccessibleName(tr("Show the extracted files"));
  layout->addWidget(ShowFiles);
  CloseButton = new QToolButton(this);
  CloseButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  CloseButton->setAutoRaise(true);
  CloseButton->setToolTip(tr("Close"));
  CloseButton->setAccessibleName(tr("Close the message"));
  layout->addWidget(CloseButton);
  // OpenUrl is an optional callback: the click does nothing when it is unset, and otherwise it
  // gets the folder from the last Tell.
  connect(ShowFiles, &QPushButton::clicked, this, [this] {
    if (OpenUrl) OpenUrl(folder_);
  });
  connect(CloseButton, &QToolButton::clicked, this, &QWidget::hide);
  hide();
}

void TRunNotice::Tell(const QString& text, const QString& folder) {
  Message->setText(text);
  // An empty folder gives an empty URL and hides Show the files, so only the message remains.
  folder_ = QUrl::fromLocalFile(folder);
  ShowFiles->setVisible(!folder.isEmpty());
  show();
}

QString TRunNotice::Text() const {
  // Hidden by its own choice, not because the window is not on screen.
  return isHidden() ? QString() : Message->text();
}

}  // namespace tarvex::app
