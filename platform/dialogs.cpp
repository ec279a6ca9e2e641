#include "platform/dialogs.h"

namespace tarvex::platform {
namespace {
std::shared_ptr<TDialogs>& Installed() {
  static std::shared_ptr<TDialogs> installed = std::make_shared<TDialogs>();
  return installed;
}
}  // namespace

int FirstButton(TMsgButtons buttons) {
  switch (buttons) {
    case mbYesNo:
    case mbYesNoCancel:
      return mrYes;
    case mbRetryCancel:
      return mrRetry;
    case mbAbortRetryIgnore:
      return mrAbort;
    default:
      return mrOk;
  }
}

int TDialogs::MessageBox(const std::string&, const std::string&, TMsgButtons buttons, TMsgIcon,
                         int defaultResult) {
  return defaultResult != mrNone ? defaultResult : FirstButton(buttons);
}
bool TDialogs::OpenFileDialog(const std::string&, const std::string&, std::string&) {
  return false;
}
bool TDialogs::SaveFileDialog(const std::string&, const std::string&, std::string&) {
  return false;
}
bool TDialogs::SelectDirectory(const std::string&, std::string&) {
  return false;
}
void TDialogs::SetBusyCursor(bool) {}
void TDialogs::ProcessMessages() {}

TDialogs& Dialogs() {
  return *Installed();
}

std::shared_ptr<TDialogs> InstallDialogs(std::shared_ptr<TDialogs> d) {
  auto previous = Installed();
  Installed() = d ? std::move(d) : std::make_shared<TDialogs>();
  return previous;
}

}  // namespace tarvex::platform
