// SPDX-License-Identifier: MIT
// The bar above the entry list that tells how an extraction went, without a
// box to close: the result text, a "Show the files" button that opens the
// destination folder in the file manager, and a button that closes the bar.
// It goes when the user starts the next command of the window.
#pragma once

#include <QFrame>
#include <QString>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace tarvex::app {

class TRunNotice : public QFrame {
  Q_OBJECT
 public:
  explicit TRunNotice(QWidget* parent = nullptr);
  // Shows text, and the button that opens folder.
  void Tell(const QString& text, const QString& folder);
  QString Text() const;
  // The folder "Show the files" opens.
  QUrl Folder() const { return folder_; }

  // Opens the folder (the window's opener, which tests replace).
  std::function<bool(const QUrl&)> OpenUrl;

  QLabel* Message = nullptr;
  QPushButton* ShowFiles = nullptr;
  QToolButton* CloseButton = nullptr;

 private:
  QUrl folder_;
};

}  // namespace tarvex::app
