// The Zip page's commands: collecting files into the list of files to zip,
// and zipping the list into a new, the current or another archive, or into a
// self-extracting executable.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <memory>

#include "archive_ops.h"
#include "browser.h"
#include "encrypt_dialog.h"
#include "entry_model.h"
#include "messages.h"
#include "settings.h"
#include "tarvexu.h"

namespace tarvex::app {

static const char* const kSaveFilter = "Zip Files|*.zip|Exe Files|*.exe|All Files|*.*";
// The executable's dialog starts on the "Exe Files" filter.
static const char* const kExeFilter = "Exe Files|*.exe|Zip Files|*.zip|All Files|*.*";
static const char* const kStubName = "ZazAVU32.bin";

void TForm1::a_AddSelectedExecute() {
  ListBox1->AddFiles(FileListBox1->SelectedFiles());
}

void TForm1::a_AddAllExecute() {
  ListBox1->AddFiles(FileListBox1->AllFiles());
}

void TForm1::a_DeleteSelectedExecute() {
  TWaitCursor wait;
  for (int i = ListBox1->count() - 1; i >= 0; --i)
    if (ListBox1->item(i)->isSelected()) delete ListBox1->takeItem(i);
}

void TForm1::a_clearExecute() {
  ListBox1->clear();
}

void TForm1::ZipInto(const QString& archive) {
  if (ListBox1->count() == 0) {
    ShowMessage("Please select some files to add.");
    return;
  }
  ZORAzi1.SetZipName(archive.toStdString());
  for (const QString& name : ListBox1->Names()) ZORAzi1.FilesList().Add(name.toStdString());
  ZORAzi1.Recurse = false;
  ZORAzi1.SetStorePaths(true);
  ZORAzi1.SetPackLevel(9);
  auto added = std::make_shared<int>(0);
  const int listed = ListBox1->count();
  // The component's password is the one of the archive being read; new
  // files get the Zip page's own for this run only.
  const std::string encryptWith = a_encrypt->isChecked() ? zipPassword_.toStdString() : "";
  ZORAzi1.Encryption = zipEncryption_;
  StartRun(
      [this, added, encryptWith, readWith = ZORAzi1.Password] {
        ZORAzi1.Password = encryptWith;
        try {
          *added = ZORAzi1.CompressFiles();
        } catch (...) {
          ZORAzi1.Password = readWith;
          throw;
        }
        ZORAzi1.Password = readWith;
      },
      [this, added, listed] {
        // Only now is there an archive of that name to show as current.
        const QString written = QString::fromStdString(ZORAzi1.ZipName());
        if (QFileInfo(written).isFile()) Edit3->setText(written);
        ShowMessage("Successfully zipped " + QString::number(*added) + " files of " +
                    QString::number(listed) + ".");
        saveLastFilename(written);
        ForgetVanishedArchive();
        RefreshBrowsers();
      });
}

void TForm1::EncryptToggled(bool on) {
  if (!on) {
    zipPassword_.clear();
    return;
  }
  TEncryptDialog dialog(this);
  if (dialog.exec() != QDialog::Accepted) {
    QSignalBlocker block(a_encrypt);
    a_encrypt->setChecked(false);
    return;
  }
  zipPassword_ = dialog.Password();
  zipEncryption_ = dialog.Method();
}

void TForm1::a_newExecute() {
  std::string name = (DirectoryListBox1->Directory() + "/").toStdString();
  const bool chosen =
      platform::Dialogs().SaveFileDialog("Create a New Zip File.", kSaveFilter, name);
  DialogClosed(chosen ? QString::fromStdString(name) : QString());
  if (!chosen) return;
  ZipInto(QString::fromStdString(name));
}

void TForm1::a_zOpenExistingExecute() {
  const QString chosen = AskOpenZip("Add Files to an existing zip");
  if (chosen.isEmpty()) return;
  ZipInto(chosen);
}

void TForm1::a_AddToCurrentZipExecute() {
  if (IsCurrentArchiveValid())
    ZipInto(Edit3->text());
  else
    a_zOpenExistingExecute();
}

static void ReportMadeExe(int n) {
  ShowInformation("Successfully made " + QString::number(n) + " files into an EXE.");
}

void TForm1::a_zMakeEXEExecute() {
  std::string name = (DirectoryListBox1->Directory() + "/").toStdString();
  const bool chosen =
      ListBox1->count() > 0 &&
      platform::Dialogs().SaveFileDialog("Create a self extracting archive.", kExeFilter, name);
  if (ListBox1->count() > 0) DialogClosed(chosen ? QString::fromStdString(name) : QString());
  if (!chosen) {
    ReportMadeExe(0);
    return;
  }
  const QString stub = QDir(QCoreApplication::applicationDirPath()).filePath(kStubName);
  // Without the stub nothing can be made; say so before the old file of the
  // chosen name is removed.
  if (!QFileInfo(stub).isFile())
    throw EFOpenError("Cannot open file \"" + stub.toStdString() + "\"");
  for (const QString& file : ListBox1->Names()) ZORAzi1.FilesList().Add(file.toStdString());
  ZORAzi1.SetStorePaths(true);
  TSfxSettings sfx;
  sfx.Caption = "Halvern's Self Extracting Archive.";
  sfx.InfoTitle = "Halvern's Tarvex";
  sfx.InfoText = SelfExtractorInfoText();
  QFile::remove(QString::fromStdString(name));
  auto made = std::make_shared<int>(0);
  StartRun([this, made, stub, name,
            sfx] { *made = MakeSelfExtractor(ZORAzi1, stub.toStdString(), name, sfx); },
           [made] { ReportMadeExe(*made); });
}

}  // namespace tarvex::app
