// The entries of the open archive as a five-column table. The model only
// reads the component's entry accessors by row; it keeps no copy of the
// entries, so row i always shows entry i of the reader.
#pragma once

#include <QAbstractTableModel>
#include <QDate>

#include "base/datetime.h"

namespace tarvex {
class TVODIzOra;
}

namespace tarvex::app {

// Calendar date of a date-time value (days since 1899-12-30).
QDate DateOf(TDateTime value);
// A whole number grouped in thousands with the locale's separator.
QString Grouped(qint64 value);

class TEntryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { colPath, colName, colSize, colZipped, colDate, colCount };

  explicit TEntryModel(TVODIzOra& zip, QObject* parent = nullptr);

  // Shows the reader's current entries (call after every directory read).
  void Reload();
  // Shows no rows, whatever the reader holds.
  void Clear();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QString Cell(int row, int column) const;

  TVODIzOra& zip_;
  int rows_ = 0;
};

}  // namespace tarvex::app
