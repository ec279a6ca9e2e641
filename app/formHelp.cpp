// SPDX-License-Identifier: MIT
#include "formHelp.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "settings.h"

namespace tarvex::app {

namespace {
// A one-line field showing an address; a double-click opens it.
class TLinkField : public QLineEdit {
 public:
  TLinkField(const QString& text, std::function<void()> open, QWidget* parent)
      : QLineEdit(text, parent), open_(std::move(open)) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent*) override { open_(); }

 private:
  std::function<void()> open_;
};
}  // namespace

ThelpContents::ThelpContents(QWidget* parent) : QDialog(parent) {
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  setWindowTitle(tr("Help and Information - %1").arg(kVersionString));
  // Sized by its content (the documents' full paths), and resizable: a
  // fixed box cut the fields off.
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* image = new QLabel(this);
  image->setPixmap(
      QIcon::fromTheme("package-x-generic", style()->standardIcon(QStyle::SP_DriveHDIcon))
          .pixmap(41, 37));
  top->addWidget(image);
  Label1 = new QLabel(kVersionString, this);
  top->addWidget(Label1, 1);
  layout->addLayout(top);

  // The documents that come with the program, wherever it was installed.
  AddLink(tr("Tarvex Help"), tr("Read the tutorial installed with the program"),
          QUrl::fromLocalFile(HelpFilePath()).toString());
  AddLink(tr("README"), tr("What the program does and how it is built"),
          QUrl::fromLocalFile(ReadmePath()).toString());

  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(tr("&Close"), this);
  Button1->setToolTip(tr("Close this box"));
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  layout->addLayout(buttons);
}

void ThelpContents::AddLink(const QString& caption, const QString& hint, const QString& address) {
  auto* row = new QHBoxLayout;
  auto* button = new QPushButton(caption, this);
  button->setToolTip(hint);
  button->setAutoDefault(false);
  auto* field = new TLinkField(
      address, [this, address] { Open(address); }, this);
  field->setReadOnly(true);
  field->setAccessibleName(caption);
  field->setToolTip(address);
  // The whole address shows (up to a screen's worth of it).
  field->setMinimumWidth(std::min(field->fontMetrics().horizontalAdvance(address) + 16, 900));
  connect(button, &QPushButton::clicked, this, [this, address] { Open(address); });
  row->addWidget(button);
  row->addWidget(field, 1);
  qobject_cast<QVBoxLayout*>(layout())->addLayout(row);
}

// A link that cannot be opened fails silently, as the shell would.
void ThelpContents::Open(const QString& address) {
  OpenUrl(QUrl(address, QUrl::TolerantMode));
}

}  // namespace tarvex::app
