// SPDX-License-Identifier: MIT
// ThelpContents: the help and information window with the version and links
// to the documents installed with the program (there is no web page or
// address to write to, so the window names none).
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvex::app {

class ThelpContents : public QDialog {
  Q_OBJECT
 public:
  explicit ThelpContents(QWidget* parent = nullptr);

  // Opens an address; replaceable for tests.
  std::function<bool(const QUrl&)> OpenUrl;

  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;

 private:
  void AddLink(const QString& caption, const QString& hint, const QString& address);
  void Open(const QString& address);
};

}  // namespace tarvex::app
