#include "entry_model.h"

#include <QLocale>
#include <cmath>

#include "zip/vodizora.h"

namespace tarvex::app {

QDate DateOf(TDateTime value) {
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value)));
}

QString Grouped(qint64 value) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(value);
}

TEntryModel::TEntryModel(TVODIzOra& zip, QObject* parent)
    : QAbstractTableModel(parent), zip_(zip) {}

void TEntryModel::Reload() {
  beginResetModel();
  rows_ = zip_.EntryCount();
  endResetModel();
}

void TEntryModel::Clear() {
  beginResetModel();
  rows_ = 0;
  endResetModel();
}

int TEntryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TEntryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : colCount;
}

QString TEntryModel::Cell(int row, int column) const {
  // The reader may hold fewer entries than were shown (a run rewrote the
  // archive and the list was not reloaded yet); such rows draw nothing
  // rather than ask the reader for an entry it does not have.
  if (row >= zip_.EntryCount()) return {};
  switch (column) {
    case colPath:
      return QString::fromStdString(zip_.EntryPath(row)).replace(QChar(0x5C), QChar(0x2F));
    case colName:
      return QString::fromStdString(zip_.EntryName(row));
    case colSize:
      return Grouped(zip_.EntrySize(row));
    case colZipped:
      return Grouped(zip_.EntryCompressedSize(row));
    case colDate:
      return QLocale().toString(DateOf(zip_.EntryDateTime(row)), QLocale::ShortFormat);
  }
  return {};
}

QVariant TEntryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) return Cell(index.row(), index.column());
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

QVariant TEntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case colPath:
      return tr("Relative Path");
    case colName:
      return tr("Filename");
    case colSize:
      return tr("Size");
    case colZipped:
      return tr("Zipped Size");
    case colDate:
      return tr("Date");
  }
  return {};
}

}  // namespace tarvex::app
