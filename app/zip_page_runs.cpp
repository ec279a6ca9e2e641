// SPDX-License-Identifier: MIT
// The Zip page's runs: zipping the list into a new, the current or another
// archive, or into a self-extracting executable.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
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
#include "run_controller.h"
#include "settings.h"
#include "sfx_dialog.h"
#include "tarvexu.h"
#include "zip_list.h"
#include "zip_page.h"

namespace tarvex::app {

static QString SaveFilter() {
  return TZipPage::tr("Zip Files|*.zip|Exe Files|*.exe|All Files|*.*");
}
// The executable's dialog starts on the ".run" filter, so a name typed
// without an extension gets .run: file managers on Linux hand an .exe to
// Wine. Choosing "Exe Files" keeps .exe.
static QString ExeFilter() {
  return TZipPage::tr("Self-extracting Files|*.run|Exe Files|*.exe|Zip Files|*.zip|All Files|*.*");
}

// The list as the writer takes it: names relative to the folder the files
// were picked in, folders with everything below them (hidden and empty
// folders too, each with an entry of its own, as the command line and the
// file-manager action store them). What the user picked is a name, never a
// pattern: a picked name exists, and the writer takes an existing name as it
// is, also one with "*", "?" or "<" in it. The method and level are the
// page's.
void TZipPage::ListFilesForRun() {
  zip_.FilesList().Clear();
  QString base = List->BaseFolder();
  if (!base.endsWith('/')) base += '/';
  zip_.SetRootDir(base.toStdString());
  zip_.SetRelativePaths(true);
  zip_.Recurse = false;  // after RelativePaths, which turns it on; folders say ">"
  zip_.StoreSymLinks = getPreferences().storeLinks;
  zip_.AddDirEntriesOnRecurse = true;
  zip_.ArchiveFolder.clear();
  zip_.Method = Method();
  zip_.SetPackLevel(Method() == TWriteMethod::Store ? 0 : LevelBox->value());
  for (const QString& name : List->Names()) {
    if (name.endsWith('/')) {
      zip_.FilesList().Add(name.toStdString());  // the folder's own entry
      zip_.FilesList().Add(">" + name.toStdString() + "*");
    } else
      zip_.FilesList().Add(name.toStdString());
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
      left << TZipPage::tr("%1: %2").arg(QString::fromStdString(name), SourceProblemText(p));
    };
    zip.OnNoSuchFile = [&left](TZORAzi&, const std::string& name) {
      left << TZipPage::tr("%1: no such file").arg(QString::fromStdString(name));
    };
    zip.OnSkippingFile = [&left](TVODIzOra&, TSkipReason reason, const std::string& name, int,
                                 bool&) {
      if (reason == skOpenFailed)
        left << TZipPage::tr("%1: cannot be read").arg(QString::fromStdString(name));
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

// The files a list of names stands for, a folder counting everything below
// it (hidden files too, as the writer takes them), but not the folders: the
// total a run's report compares the files zipped with.
static int CountListedFiles(const QStringList& names, const QString& base) {
  int files = 0;
  for (const QString& name : names) {
    if (!name.endsWith('/')) {
      ++files;
      continue;
    }
    QDirIterator it(QDir(base).filePath(name),
                    QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      ++files;
    }
  }
  return files;
}

static QString LeftOutText(const QStringList& left) {
  constexpr int kShown = 20;
  QString text =
      TZipPage::tr("These files could not be added:") + '\n' + left.mid(0, kShown).join('\n');
  if (left.size() > kShown) text += '\n' + TZipPage::tr("(and %1 more)").arg(left.size() - kShown);
  return text;
}

// A name beside target for a new archive that replaces it once complete.
static QString ReplacementName(const QString& target) {
  QTemporaryFile reserve(QFileInfo(target).absolutePath() + "/.tarvex-new-XXXXXX.zip");
  if (!reserve.open())
    throw EFCreateError(TZipPage::tr("Cannot create a file in \"%1\"")
                            .arg(QFileInfo(target).absolutePath())
                            .toStdString());
  const QString name = reserve.fileName();
  reserve.remove();
  return name;
}

void TZipPage::ZipInto(const QString& archive, bool replace) {
  if (List->count() == 0) {
    ShowMessage(window_.Host(), tr("Please select some files to add."));
    return;
  }
  // A new archive over an old file is written beside it and takes its place
  // only when complete: a failed or cancelled run leaves the old file.
  const QString written = replace ? ReplacementName(archive) : archive;
  zip_.SetZipName(written.toStdString());
  ListFilesForRun();
  auto listed = std::make_shared<int>(0);
  const QStringList names = List->Names();
  const QString base = List->BaseFolder();
  // The component's password is the one of the archive being read; new
  // files get the Zip page's own for this run only.
  const std::string encryptWith = window_.a_encrypt->isChecked() ? password_.toStdString() : "";
  zip_.Encryption = encryption_;
  auto left = std::make_shared<QStringList>();
  runs_.Start({[this, listed, names, base, left, encryptWith, readWith = zip_.Password, replace,
                written, archive] {
                 *listed = CountListedFiles(names, base);
                 zip_.Password = encryptWith;
                 TLeftOutFiles telling(zip_, *left);
                 try {
                   zip_.CompressFiles();
                   if (replace) ReplaceWith(written, archive);
                 } catch (...) {
                   zip_.Password = readWith;
                   if (replace) QFile::remove(written);
                   throw;
                 }
                 zip_.Password = readWith;
               },
               [this, listed, left] {
                 // Only now is there an archive of that name to show as current.
                 const QString done = QString::fromStdString(zip_.ZipName());
                 if (QFileInfo(done).isFile()) window_.Edit3->setText(done);
                 // Both counts are files: a folder in the list is the files below it,
                 // and the folder entries written for it are no files.
                 const int added = runs_.FilesDone();
                 if (added > 0 || *listed == 0)
                   ShowMessage(window_.Host(),
                               tr("Successfully zipped %1 files of %2.").arg(added).arg(*listed));
                 else
                   ShowWarning(window_.Host(), tr("No file was zipped."));
                 if (!left->isEmpty()) ShowWarning(window_.Host(), LeftOutText(*left));
                 saveLastFilename(done);
                 window_.ForgetVanishedArchive();
                 window_.RefreshBrowsers();
               }});
}

void TZipPage::EncryptToggled(bool on) {
  if (!on) {
    password_.clear();
    return;
  }
  TEncryptDialog dialog(&window_);
  if (dialog.exec() != QDialog::Accepted) {
    QSignalBlocker block(window_.a_encrypt);
    window_.a_encrypt->setChecked(false);
    return;
  }
  password_ = dialog.Password();
  encryption_ = dialog.Method();
}

void TZipPage::NewZip() {
  std::string name = (Dirs->Directory() + "/").toStdString();
  const bool chosen = window_.Host().SaveFileDialog(tr("Create a New Zip File.").toStdString(),
                                                    SaveFilter().toStdString(), name);
  window_.DialogClosed(chosen ? QString::fromStdString(name) : QString());
  if (!chosen) return;
  const QString target = QString::fromStdString(name);
  // The dialog asked before an existing file is replaced: "Create New"
  // makes a new archive, never one that adds to the old file.
  ZipInto(target, QFileInfo::exists(target));
}

// On the worker, at the end of the run.
void TZipPage::ReplaceWith(const QString& written, const QString& target) {
  if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0)
    throw EFCreateError(tr("Cannot replace \"%1\": %2")
                            .arg(target, QString::fromLocal8Bit(std::strerror(errno)))
                            .toStdString());
  zip_.SetZipName(target.toStdString());
}

void TZipPage::AddToExistingZip() {
  const QString chosen = window_.AskOpenZip(tr("Add Files to an existing zip"));
  if (chosen.isEmpty()) return;
  ZipInto(chosen);
}

void TZipPage::AddToCurrentZip() {
  if (window_.IsCurrentArchiveValid())
    ZipInto(window_.Edit3->text());
  else
    AddToExistingZip();
}

void TZipPage::MakeExe() {
  if (List->count() == 0) {
    ShowMessage(window_.Host(), tr("Please select some files to add."));
    return;
  }
  std::string name = (Dirs->Directory() + "/").toStdString();
  const bool chosen = window_.Host().SaveFileDialog(
      tr("Create a self extracting archive.").toStdString(), ExeFilter().toStdString(), name);
  window_.DialogClosed(chosen ? QString::fromStdString(name) : QString());
  if (!chosen) {
    // Nothing was made: no report of success, only the cancel.
    window_.SayCancelled();
    return;
  }
  const QString stub = QString::fromStdString(platform::SfxStubPath());
  // Without the stub nothing can be made; say so before the old file of the
  // chosen name is removed.
  if (!QFileInfo(stub).isFile())
    throw EFOpenError(tr("Cannot open file \"%1\"").arg(stub).toStdString());
  // What the executable shows: its caption, and terms only when given.
  TSfxDialog options(&window_);
  if (options.exec() != QDialog::Accepted) {
    window_.SayCancelled();
    return;
  }
  ListFilesForRun();
  TSfxSettings sfx;
  sfx.Caption = options.Caption().toStdString();
  sfx.InfoTitle = sfx.Caption;
  // The stub shows the terms as they are, on a terminal as in a window.
  sfx.InfoText = options.Terms().toStdString();
  QFile::remove(QString::fromStdString(name));
  runs_.Start({[this, stub, name, sfx] { MakeSelfExtractor(zip_, stub.toStdString(), name, sfx); },
               [this] {
                 ShowInformation(
                     window_.Host(),
                     tr("Successfully made %1 files into an EXE.").arg(runs_.FilesDone()));
               }});
}

}  // namespace tarvex::app
