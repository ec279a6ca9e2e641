// Helpers of the window tests: a host that the test answers (handed to the
// window it makes), and archives made and read by Info-ZIP as an independent oracle.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "zip/host.h"

namespace tarvex::app::test {

struct TShownMessage {
  QString text;
  QString caption;
  platform::TMsgButtons buttons;
  platform::TMsgIcon icon;
};

// Records every message box and answers the dialogs from queues; an empty
// queue answers with the default button or cancels the dialog.
class TTestDialogs : public THost {
 public:
  int MessageBox(const std::string& text, const std::string& caption, platform::TMsgButtons buttons,
                 platform::TMsgIcon icon, int defaultResult) override;
  bool OpenFileDialog(const std::string& title, const std::string& filter,
                      std::string& fileName) override;
  bool SaveFileDialog(const std::string& title, const std::string& filter,
                      std::string& fileName) override;
  bool SelectDirectory(const std::string& title, std::string& directory) override;
  void SetBusyCursor(bool) override {}

  std::vector<TShownMessage> messages;
  std::deque<int> answers;                         // message box results
  std::deque<std::optional<QString>> fileAnswers;  // open and save dialogs
  QStringList dialogTitles;

  QString LastText() const { return messages.empty() ? QString() : messages.back().text; }
  void Reset() {
    messages.clear();
    answers.clear();
    fileAnswers.clear();
    dialogTitles.clear();
  }
};

// Runs Info-ZIP zip in dir with the given arguments; fails the test on error.
bool RunZip(const QString& dir, const QStringList& args);
// The entry names of an archive as Info-ZIP's unzip lists them, sorted.
QStringList UnzipNames(const QString& archive);
void WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path);

}  // namespace tarvex::app::test
