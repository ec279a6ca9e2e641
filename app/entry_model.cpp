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
  rows_.clear();
  rows_.reserve(static_cast<size_t>(zip_.EntryCount()));
  for (int i = 0; i < zip_.EntryCount(); ++i)
    rows_.push_back({QString::fromStdString(zip_.EntryPath(i)).replace(QChar(0x5C), QChar(0x2F)),
                     QString::fromStdString(zip_.EntryName(i)),
                     static_cast<qint64>(zip_.EntrySize(i)),
                     static_cast<qint64>(zip_.EntryCompressedSize(i)), zip_.EntryDateTime(i)});
  endResetModel();
}

void TEntryModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

int TEntryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TEntryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : colCount;
}

QString TEntryModel::Cell(int row, int column) const {
  if (row < 0 || row >= rowCount()) return {};
  const TRow& r = rows_[static_cast<size_t>(row)];
  switch (column) {
    case colPath:
      return r.path;
    case colName:
      return r.name;
    case colSize:
      return Grouped(r.size);
    case colZipped:
      return Grouped(r.zipped);
    case colDate:
      return QLocale().toString(DateOf(r.date), QLocale::ShortFormat);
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
