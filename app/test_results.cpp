// SPDX-License-Identifier: MIT
#include "test_results.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "zip/zorazi.h"

namespace tarvex::app {

// Counts the entries whose passed is false on each call: five entries with two failures gives 2.
int TArchiveTest::Failed() const {
  return static_cast<int>(
      std::count_if(entries.begin(), entries.end(), [](const TEntryTest& e) { return !e.passed; }));
}

namespace {

// A detail text from the engine wins over the reason code; any reason not listed falls back to the
// generic "could not be tested".
QString SkipText(TSkipReason reason, const std::string& detail) {
  if (!detail.empty()) return QString::fromStdString(detail);
  switch (reason) {
    case skWrongPassword:
      return QObject::tr("wrong or no password");
    case skUnsupportedMethod:
      return QObject::tr("unsupported compression method");
    case skUnsupportedEncryption:
      return QObject::tr("unsupported encryption");
    case skDamaged:
      return QObject::tr("damaged");
    default:
      return QObject::tr("could not be tested");
  }
}

// The reasons the engine gives while testing, per entry; the handlers the
// component had are put back however the test ends.
class TReasons {
 public:
  // Saves the three handlers the component has before replacing them, so that the destructor can
  // put them back.
  explicit TReasons(TZORAzi& zip)
      : zip_(zip), crc_(zip.OnBadCRC), error_(zip.OnEntryError), skip_(zip.OnSkippingFile) {
    // Both CRC values are shown as eight zero-padded hex digits: a computed value of 0x1A2B reads
    // "00001a2b". The saved handler still runs afterwards, so its owner learns of the bad CRC too.
    zip.OnBadCRC = [this](TVODIzOra& z, uint32_t calc, uint32_t stored, int index) {
      reasons[index] = QObject::tr("CRC-32 is %1, the entry says %2")
                           .arg(calc, 8, 16, QChar('0'))
                           .arg(stored, 8, 16, QChar('0'));
      if (crc_) crc_(z, calc, stored, index);
    };
    // A later message for the same index replaces an earlier one; the saved entry-error handler is
    // not called during the test.
    zip.OnEntryError = [this](TVODIzOra&, int index, const std::string& message) {
      reasons[index] = QString::fromStdString(message);
    };
    zip.OnSkippingFile = [this](TVODIzOra& z, TSkipReason reason, const std::string&, int index,
                                bool& retry) {
      // The detail is read from the engine at the moment of the skip, while it still belongs to
      // this entry.
      reasons[index] = SkipText(reason, z.SkipDetail());
      // No retry, so the test moves on to the next entry instead of asking again.
      retry = false;
    };
  }
  ~TReasons() {
    zip_.OnBadCRC = crc_;
    zip_.OnEntryError = error_;
    zip_.OnSkippingFile = skip_;
  }
  TReasons(const TReasons&) = delete;
  TReasons& operator=(const TReasons&) = delete;

  // Keyed by entry index. Only entries the engine reported on have a key, which TestArchive uses
  // to choose the reason it shows.
  std::map<int, QString> reasons;

 private:
  TZORAzi& zip_;
  TBadCRC crc_;
  TEntryError error_;
  TSkippingFile skip_;
};

}  // namespace

TArchiveTest TestArchive(TZORAzi& zip) {
  // Its destructor restores the handlers on return and also when ReadDirectory or TestEveryEntry
  // throws.
  TReasons hold(zip);
  // A fresh read: entries tested before keep their verdict (without its
  // reason) as long as the directory is held, and a directory read of an
  // unchanged file keeps it.
  const std::string name = zip.ZipName();
  zip.CloseArchive();
  zip.SetZipName(name);
  zip.ReadDirectory();
  zip.TestEveryEntry();
  TArchiveTest test;
  test.archive = QString::fromStdString(zip.ZipName());
  test.entries.reserve(zip.EntryCount());
  for (int i = 0; i < zip.EntryCount(); ++i) {
    TEntryTest entry;
    entry.name = QString::fromStdString(zip.EntryFullName(i));
    // Only a TestState of 1 counts as passed; any other state is reported as a failure.
    entry.passed = zip.Entry(i).TestState == 1;
    if (!entry.passed) {
      const auto it = hold.reasons.find(i);
      // A reason from a handler comes first. Without one, the engine's damage text is used if it
      // has any, and "damaged" otherwise.
      entry.reason = it != hold.reasons.end() ? it->second : QObject::tr("damaged");
      const QString damage = QString::fromStdString(zip.EntryDamage(i));
      if (it == hold.reasons.end() && !damage.isEmpty()) entry.reason = damage;
    }
    test.entries.push_back(std::move(entry));
  }
  return test;
}

// Builds the summary label, the two-column entry list and a Close button once; Show refills them
// for each test.
TTestResults::TTestResults(QWidget* parent) : QDialog(parent) {
  setObjectName("TestResults");
  setWindowTitle(tr("Test Results"));
  auto* layout = new QVBoxLayout(this);
  Summary = new QLabel(this);
  Summary->setWordWrap(true);
  Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(Summary);
  Entries = new QTreeWidget(this);
  Entries->setAccessibleName(tr("Tested entries"));
  Entries->setRootIsDecorated(false);
  Entries->setUniformRowHeights(true);
  Entries->setHeaderLabels({tr("Entry"), tr("Result")});
  // The name column takes the spare width, so long entry paths stay readable next to the short
  // result.
  Entries->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  layout->addWidget(Entries, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setAccessibleName(tr("Close"));
  // Close rejects the dialog, which hides it; the same window is reused by the next Show.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(560, 380);
}

// Shown without blocking, so the window stays open beside the list. Raising and activating it
// brings it to the front when it is already open.
void TTestResults::Show(const TArchiveTest& test) {
  const QString name = QFileInfo(test.archive).fileName();
  const int failed = test.Failed();
  const int tested = static_cast<int>(test.entries.size());
  Summary->setText(failed == 0
                       ? tr("No errors detected in %1 (%2 entries tested).").arg(name).arg(tested)
                       : tr("%1 of %2 entries failed in %3.").arg(failed).arg(tested).arg(name));
  // Cleared first, so a second test of the same archive replaces the rows instead of adding to
  // them.
  Entries->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(tested);
  // The failures first: with thousands of entries they are what the user
  // looks for.
  for (bool passed : {false, true})
    for (const TEntryTest& entry : test.entries) {
      // Each pass keeps only entries of one verdict, so the archive's own order is kept within
      // each group.
      if (entry.passed != passed) continue;
      const QString result = passed ? tr("OK") : tr("FAILED: %1").arg(entry.reason);
      items << new QTreeWidgetItem(QStringList{entry.name, result});
    }
  // Added in one batch rather than one by one, which matters with thousands of entries.
  Entries->addTopLevelItems(items);
  show();
  raise();
  activateWindow();
}

}  // namespace tarvex::app
