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
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "archive_ops.h"
#include "browser.h"
#include "encrypt_dialog.h"
#include "entry_model.h"
#include "messages.h"
#include "platform/install_paths.h"
#include "settings.h"
#include "tarvexu.h"

namespace tarvex::app {

static const char* const kSaveFilter = "Zip Files|*.zip|Exe Files|*.exe|All Files|*.*";
// The executable's dialog starts on the ".run" filter, so a name typed
// without an extension gets .run: file managers on Linux hand an .exe to
// Wine. Choosing "Exe Files" keeps .exe.
static const char* const kExeFilter =
    "Self-extracting Files|*.run|Exe Files|*.exe|Zip Files|*.zip|All Files|*.*";

void TForm1::a_AddSelectedExecute() {
  ListBox1->AddFiles(FileListBox1->SelectedFiles(), FileListBox1->Directory());
}

void TForm1::a_AddAllExecute() {
  ListBox1->AddFiles(FileListBox1->AllFiles(), FileListBox1->Directory());
}

void TForm1::a_AddFolderExecute() {
  ListBox1->AddFolder(DirectoryListBox1->Directory());
}

void TForm1::AddDropped(const QStringList& names) {
  for (const QString& name : names) {
    if (QFileInfo(name).isDir())
      ListBox1->AddFolder(name);
    else if (QFileInfo(name).exists())
      ListBox1->AddFiles({name});
  }
}

// The list as the writer takes it: names relative to the folder the files
// were picked in, folders with everything below them (hidden and empty
// folders too, each with an entry of its own, as the command line and the
// file-manager action store them). What the user picked is a name, never a
// pattern: a picked name exists, and the writer takes an existing name as it
// is, also one with "*", "?" or "<" in it.
void TForm1::ListFilesForRun() {
  ZORAzi1.FilesList().Clear();
  QString base = ListBox1->BaseFolder();
  if (!base.endsWith('/')) base += '/';
  ZORAzi1.SetRootDir(base.toStdString());
  ZORAzi1.SetRelativePaths(true);
  ZORAzi1.Recurse = false;  // after RelativePaths, which turns it on; folders say ">"
  ZORAzi1.StoreSymLinks = getPreferences().storeLinks;
  ZORAzi1.AddDirEntriesOnRecurse = true;
  for (const QString& name : ListBox1->Names()) {
    if (name.endsWith('/')) {
      ZORAzi1.FilesList().Add(name.toStdString());  // the folder's own entry
      ZORAzi1.FilesList().Add(">" + name.toStdString() + "*");
    } else
      ZORAzi1.FilesList().Add(name.toStdString());
  }
}

// For the length of a zip run: the files the writer could not add (unreadable,
// pipes, links to nothing, folders it could not list) are noted, so that the
// user learns what is missing from the archive. The reader's skip handler of
// the shared component is put back afterwards.
class TLeftOutFiles {
 public:
  TLeftOutFiles(TZORAzi& zip, QStringList& left) : zip_(zip), savedSkip_(zip.OnSkippingFile) {
    zip.OnSourceProblem = [&left](TZORAzi&, const std::string& name, TSourceProblem p) {
      left << QString::fromStdString(name) + ": " + SourceProblemText(p);
    };
    zip.OnNoSuchFile = [&left](TZORAzi&, const std::string& name) {
      left << QString::fromStdString(name) + ": no such file";
    };
    zip.OnSkippingFile = [&left](TVODIzOra&, TSkipReason reason, const std::string& name, int,
                                 bool&) {
      if (reason == skOpenFailed) left << QString::fromStdString(name) + ": cannot be read";
    };
  }
  ~TLeftOutFiles() {
    zip_.OnSourceProblem = nullptr;
    zip_.OnNoSuchFile = nullptr;
    zip_.OnSkippingFile = savedSkip_;
  }
  TLeftOutFiles(const TLeftOutFiles&) = delete;
  TLeftOutFiles& operator=(const TLeftOutFiles&) = delete;

 private:
  TZORAzi& zip_;
  TSkippingFile savedSkip_;
};

static QString LeftOutText(const QStringList& left) {
  constexpr int kShown = 20;
  QString text = "These files could not be added:\n" + left.mid(0, kShown).join('\n');
  if (left.size() > kShown) text += "\n(and " + QString::number(left.size() - kShown) + " more)";
  return text;
}

// A name beside target for a new archive that replaces it once complete.
static QString ReplacementName(const QString& target) {
  QTemporaryFile reserve(QFileInfo(target).absolutePath() + "/.tarvex-new-XXXXXX.zip");
  if (!reserve.open())
    throw EFCreateError("Cannot create a file in \"" +
                        QFileInfo(target).absolutePath().toStdString() + "\"");
  const QString name = reserve.fileName();
  reserve.remove();
  return name;
}

void TForm1::a_DeleteSelectedExecute() {
  TWaitCursor wait;
  for (int i = ListBox1->count() - 1; i >= 0; --i)
    if (ListBox1->item(i)->isSelected()) delete ListBox1->takeItem(i);
}

void TForm1::a_clearExecute() {
  ListBox1->clear();
}

void TForm1::ZipInto(const QString& archive, bool replace) {
  if (ListBox1->count() == 0) {
    ShowMessage(*host_, "Please select some files to add.");
    return;
  }
  // A new archive over an old file is written beside it and takes its place
  // only when complete: a failed or cancelled run leaves the old file.
  const QString written = replace ? ReplacementName(archive) : archive;
  ZORAzi1.SetZipName(written.toStdString());
  ListFilesForRun();
  ZORAzi1.SetPackLevel(9);
  auto added = std::make_shared<int>(0);
  const int listed = ListBox1->count();
  // The component's password is the one of the archive being read; new
  // files get the Zip page's own for this run only.
  const std::string encryptWith = a_encrypt->isChecked() ? zipPassword_.toStdString() : "";
  ZORAzi1.Encryption = zipEncryption_;
  auto left = std::make_shared<QStringList>();
  StartRun(
      [this, added, left, encryptWith, readWith = ZORAzi1.Password, replace, written, archive] {
        ZORAzi1.Password = encryptWith;
        TLeftOutFiles telling(ZORAzi1, *left);
        try {
          *added = ZORAzi1.CompressFiles();
          if (replace) ReplaceWith(written, archive);
        } catch (...) {
          ZORAzi1.Password = readWith;
          if (replace) QFile::remove(written);
          throw;
        }
        ZORAzi1.Password = readWith;
      },
      [this, added, listed, left] {
        // Only now is there an archive of that name to show as current.
        const QString done = QString::fromStdString(ZORAzi1.ZipName());
        if (QFileInfo(done).isFile()) Edit3->setText(done);
        ShowMessage(*host_, "Successfully zipped " + QString::number(*added) + " files of " +
                                QString::number(listed) + ".");
        if (!left->isEmpty()) ShowWarning(*host_, LeftOutText(*left));
        saveLastFilename(done);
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
  const bool chosen = host_->SaveFileDialog("Create a New Zip File.", kSaveFilter, name);
  DialogClosed(chosen ? QString::fromStdString(name) : QString());
  if (!chosen) return;
  const QString target = QString::fromStdString(name);
  // The dialog asked before an existing file is replaced: "Create New"
  // makes a new archive, never one that adds to the old file.
  ZipInto(target, QFileInfo::exists(target));
}

// On the worker, at the end of the run.
void TForm1::ReplaceWith(const QString& written, const QString& target) {
  if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0)
    throw EFCreateError("Cannot replace \"" + target.toStdString() + "\": " + std::strerror(errno));
  ZORAzi1.SetZipName(target.toStdString());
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

static void ReportMadeExe(THost& host, int n) {
  ShowInformation(host, "Successfully made " + QString::number(n) + " files into an EXE.");
}

void TForm1::a_zMakeEXEExecute() {
  std::string name = (DirectoryListBox1->Directory() + "/").toStdString();
  const bool chosen = ListBox1->count() > 0 &&
                      host_->SaveFileDialog("Create a self extracting archive.", kExeFilter, name);
  if (ListBox1->count() > 0) DialogClosed(chosen ? QString::fromStdString(name) : QString());
  if (!chosen) {
    ReportMadeExe(*host_, 0);
    return;
  }
  const QString stub = QString::fromStdString(platform::SfxStubPath());
  // Without the stub nothing can be made; say so before the old file of the
  // chosen name is removed.
  if (!QFileInfo(stub).isFile())
    throw EFOpenError("Cannot open file \"" + stub.toStdString() + "\"");
  ListFilesForRun();
  TSfxSettings sfx;
  sfx.Caption = "Halvern's Self Extracting Archive.";
  sfx.InfoTitle = "Halvern's Tarvex";
  sfx.InfoText = SelfExtractorInfoText();
  QFile::remove(QString::fromStdString(name));
  auto made = std::make_shared<int>(0);
  StartRun([this, made, stub, name,
            sfx] { *made = MakeSelfExtractor(ZORAzi1, stub.toStdString(), name, sfx); },
           [this, made] { ReportMadeExe(*host_, *made); });
}

}  // namespace tarvex::app
