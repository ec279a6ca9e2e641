// SPDX-License-Identifier: MIT
// The program's entry: one instance per user, the main window (which hands
// its Qt host to the engine) with the archive named on the command line.
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/version.h"

#include "screenshots.h"
#include "settings.h"
#include "single_instance.h"
#include "tarvexu.h"
#include "translations.h"
#include "view_copies.h"

using namespace tarvex::app;

namespace {

// "--screenshot DIR" saves pictures of the window into DIR and ends the
// program (screenshots.h); the remaining arguments name the archive.
struct TArguments {
  QStringList archive;
  QString screenshotDir;
};

TArguments ParseArguments(const QStringList& all) {
  TArguments args;
  for (int i = 1; i < all.size(); ++i) {
    if (all[i] == "--screenshot" && i + 1 < all.size())
      args.screenshotDir = all[++i];
    else
      args.archive << all[i];
  }
  return args;
}

// --help and --version answer on the terminal and end the program before
// any window or display is needed (a packager's check runs without one);
// without this they were taken for archive names. Returns -1 for neither.
int AnswerInfoOption(int argc, char* argv[]) {
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("tarvex %s\n", tarvex::kVersion);
    return 0;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::printf(
        "Usage: tarvex [ARCHIVE]\n"
        "Opens ARCHIVE (a zip file) in the Tarvex window, or an empty window.\n"
        "  --screenshot DIR  save pictures of the window's pages into DIR and end\n"
        "  --help            show this text\n"
        "  --version         show the version\n"
        "tarvex-cli does the same work on the command line (tarvex-cli --help).\n");
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const int answered = AnswerInfoOption(argc, argv); answered >= 0) return answered;
  QApplication app(argc, argv);
  QApplication::setApplicationName("tarvex");
  // The user's language for our texts and Qt's own dialogs (English, the
  // source language, needs no file).
  InstallTranslations(QLocale());
  AdoptOldSettings();
  // No display name: Qt would append it to every window title, and each
  // title names the program already ("Halvern's Tarvex - Unzip a File").

  // The installed icon and launcher entry; the theme's archive icon when
  // the program runs from a build tree.
  QApplication::setWindowIcon(QIcon::fromTheme("tarvex", QIcon::fromTheme("package-x-generic")));
  QApplication::setDesktopFileName("io.github.tarvex.Tarvex");
  const TArguments args = ParseArguments(QApplication::arguments());

  TSingleInstance instance(kInstanceName);
  if (args.screenshotDir.isEmpty() && !instance.Claim()) {
    // Another instance runs: it opens our archive and comes to the front.
    instance.HandOver(HandOverName(args.archive));
    return 0;
  }
  // Copies that windows killed earlier left behind go, away from the window.
  QThreadPool::globalInstance()->start([] { SweepStaleViewCopies(QDir::tempPath()); });

  TForm1 form;
  QObject::connect(&instance, &TSingleInstance::ArchiveHandedOver, &form, &TForm1::OpenHandedOver);

  if (!args.screenshotDir.isEmpty()) {
    form.resize(1000, 640);
    form.show();
    form.OpenFromCommandLine(args.archive);
    QTimer::singleShot(300, &form, [&form, &args] {
      GrabScreens(form, args.screenshotDir);
      QApplication::quit();
    });
    return app.exec();
  }

  form.showMaximized();
  // The command line is looked at once the window is on the screen, so that
  // its messages have a window to stand in front of.
  QTimer::singleShot(0, &form, [&form, &args] { form.OpenFromCommandLine(args.archive); });
  return app.exec();
}
