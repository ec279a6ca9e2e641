// ThelpContents: the help and information window with the version, links
// to the author's pages and a button that composes an e-mail to the author.
#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvex::app {

// The name of the running system, for the subject of e-mails to the author.
QString showWinVersion();
// "mailto:" the author with the subject "<text> <system>".
QUrl MailToAuthor(const QString& subjectText);

inline const QString kAuthorMail = QStringLiteral("tarvex@example.org");
inline const QString kHomePage = QStringLiteral("https://tarvex.example.org/");

class ThelpContents : public QDialog {
  Q_OBJECT
 public:
  explicit ThelpContents(QWidget* parent = nullptr);

  // Opens an address; replaceable for tests.
  std::function<bool(const QUrl&)> OpenUrl;

  QLabel* Label1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* emailButton = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QLineEdit* HomePageEdit = nullptr;

 private:
  void AddLink(const QString& caption, const QString& hint, const QString& address);
  void Open(const QString& address);
};

}  // namespace tarvex::app
