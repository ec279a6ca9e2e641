#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <memory>

namespace tarvex::app::test {

int TTestDialogs::MessageBox(const std::string& text, const std::string& caption,
                             platform::TMsgButtons buttons, platform::TMsgIcon icon,
                             int defaultResult) {
  messages.push_back(
      {QString::fromStdString(text), QString::fromStdString(caption), buttons, icon});
  if (answers.empty()) return defaultResult;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

bool TTestDialogs::OpenFileDialog(const std::string& title, const std::string&,
                                  std::string& fileName) {
  dialogTitles << QString::fromStdString(title);
  if (fileAnswers.empty() || !fileAnswers.front()) {
    if (!fileAnswers.empty()) fileAnswers.pop_front();
    return false;
  }
  fileName = fileAnswers.front()->toStdString();
  fileAnswers.pop_front();
  return true;
}

bool TTestDialogs::SaveFileDialog(const std::string& title, const std::string& filter,
                                  std::string& fileName) {
  return OpenFileDialog(title, filter, fileName);
}

bool TTestDialogs::SelectDirectory(const std::string&, std::string&) {
  return false;
}

static QString Run(const QString& program, const QString& dir, const QStringList& args, bool* ok) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return QString::fromUtf8(p.readAllStandardOutput());
}

bool RunZip(const QString& dir, const QStringList& args) {
  bool ok = false;
  Run("zip", dir, QStringList{"-q"} + args, &ok);
  return ok;
}

QStringList UnzipNames(const QString& archive) {
  bool ok = false;
  QStringList names = Run("unzip", QFileInfo(archive).absolutePath(), {"-Z1", archive}, &ok)
                          .split('\n', Qt::SkipEmptyParts);
  names.sort();
  return names;
}

void WriteFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(data);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace tarvex::app::test
