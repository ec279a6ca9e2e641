// SPDX-License-Identifier: MIT
#include "properties_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "entry_model.h"
#include "zip/codec/codec.h"
#include "zip/zorazi.h"

namespace tarvex::app {

namespace {

// The system an entry was made on, from the high byte of "version made by".
QString HostName(uint16_t madeBy) {
  // The high byte of "version made by" picks the host name; a code not in the table is shown by
  // its number. For example, 0x031E gives 3, "Unix".
  switch (madeBy >> 8) {
    case 0:
      return "MS-DOS";
    case 3:
      return "Unix";
    case 6:
      return "OS/2";
    case 7:
      return "Macintosh";
    case 10:
      return "NTFS";
    case 14:
      return "VFAT";
    case 19:
      return "macOS";
    default:
      return QObject::tr("system %1").arg(madeBy >> 8);
  }
}

// "a (2), b (1)", the most used first.
QString Counted(const QMap<QString, int>& counts) {
  // QMap hands its keys back in sorted order, so the list starts alphabetical. The stable sort by
  // falling count keeps names with equal counts in that order: {a:1, b:2, c:1} gives "b (2), a
  // (1), c (1)".
  QList<std::pair<QString, int>> items;
  for (auto it = counts.begin(); it != counts.end(); ++it) items.append({it.key(), it.value()});
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  QStringList parts;
  for (const auto& [name, count] : items) parts << QString("%1 (%2)").arg(name, Grouped(count));
  // An empty map shows "none" rather than leaving the label blank.
  return parts.isEmpty() ? QObject::tr("none") : parts.join(", ");
}

}  // namespace

TArchiveFacts GatherFacts(TZORAzi& zip) {
  TArchiveFacts facts;
  facts.archive = QString::fromStdString(zip.ZipName());
  // QFileInfo gives 0 when the path cannot be found, so a missing archive shows "0 bytes on disk"
  // rather than failing.
  facts.fileSize = QFileInfo(facts.archive).size();
  QHash<uint16_t, QString> methodNames;
  for (int i = 0; i < zip.EntryCount(); ++i) {
    const TZipHeaderInfo& e = zip.Entry(i);
    const uint16_t madeBy = e.VersionMadeBy;
    // The low byte holds the format version times ten: 20 gives "2.0" and 63 gives "6.3". The key
    // joins host and version, so one host with two versions counts as two creators.
    facts.creators[QObject::tr("%1, zip format %2.%3")
                       .arg(HostName(madeBy))
                       .arg((madeBy & 0xFF) / 10)
                       .arg((madeBy & 0xFF) % 10)]++;
    // Bit 0 of the flags marks an encrypted entry. It is counted before the folder test, so
    // folders count too, and Show compares the total with files plus folders.
    if ((e.Flags & 1) != 0) ++facts.encrypted;
    // An entry whose EntryName is empty counts as a folder and is left out of the sizes and the
    // methods.
    if (zip.EntryName(i).empty()) {
      ++facts.folders;
      continue;
    }
    ++facts.files;
    facts.size += static_cast<qint64>(zip.EntrySize(i));
    facts.zipped += static_cast<qint64>(zip.EntryCompressedSize(i));
    // The cache converts each distinct method code through MethodName and std::string only once,
    // however many entries use it.
    if (!methodNames.contains(e.CompressionMethod))
      methodNames.insert(e.CompressionMethod,
                         QString::fromStdString(MethodName(e.CompressionMethod)));
    facts.methods[methodNames.value(e.CompressionMethod)]++;
  }
  facts.comment = QString::fromStdString(zip.ArchiveCommentText());
  return facts;
}

TPropertiesDialog::TPropertiesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ArchiveProperties");
  setWindowTitle(tr("Archive Properties"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  Archive = AddRow(form, tr("Archive:"));
  Entries = AddRow(form, tr("Entries:"));
  Sizes = AddRow(form, tr("Sizes:"));
  Ratio = AddRow(form, tr("Ratio:"));
  Methods = AddRow(form, tr("Methods:"));
  Encryption = AddRow(form, tr("Encryption:"));
  Creator = AddRow(form, tr("Made by:"));
  // The comment goes in a read-only text box rather than a label, so a long comment with many
  // lines can scroll.
  Comment = new QPlainTextEdit(this);
  Comment->setReadOnly(true);
  Comment->setAccessibleName(tr("Archive comment"));
  auto* commentLabel = new QLabel(tr("Comment:"), this);
  commentLabel->setBuddy(Comment);
  form->addRow(commentLabel, Comment);
  layout->addLayout(form, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setAccessibleName(tr("Close"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(520, 420);
}

// Each value label can be selected with the mouse and wraps. Its caption is set as its buddy, so
// the caption's mnemonic and accessibility lead to the value.
QLabel* TPropertiesDialog::AddRow(QFormLayout* form, const QString& caption) {
  auto* value = new QLabel(this);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value->setWordWrap(true);
  auto* label = new QLabel(caption, this);
  label->setBuddy(value);
  form->addRow(label, value);
  return value;
}

void TPropertiesDialog::Show(const TArchiveFacts& f) {
  Archive->setText(tr("%1 (%2 on disk)").arg(f.archive, SizeText(f.fileSize)));
  Entries->setText(tr("%1 files, %2 folders").arg(Grouped(f.files), Grouped(f.folders)));
  Sizes->setText(
      tr("%1 (%2 bytes), zipped %3 (%4 bytes)")
          .arg(SizeText(f.size), Grouped(f.size), SizeText(f.zipped), Grouped(f.zipped)));
  // An archive with no file bytes, such as one holding only folders, shows "nothing to pack"
  // instead of a rate.
  Ratio->setText(f.size > 0 ? tr("zipped to %1% of the size").arg(PackedRate(f.size, f.zipped))
                            : tr("nothing to pack"));
  Methods->setText(Counted(f.methods));
  const int entries = f.files + f.folders;
  // With 10 entries, 0 encrypted gives "none", 10 gives "every entry", and 3 gives "3 of 10
  // entries".
  Encryption->setText(f.encrypted == 0 ? tr("none")
                      : f.encrypted == entries
                          ? tr("every entry")
                          : tr("%1 of %2 entries").arg(Grouped(f.encrypted), Grouped(entries)));
  Creator->setText(Counted(f.creators));
  Comment->setPlainText(f.comment);
  // Raising and activating bring a dialog that is already open to the front, so a second Show does
  // not leave it behind the main window.
  show();
  raise();
  activateWindow();
}

}  // namespace tarvex::app
