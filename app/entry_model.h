// The entries of the open archive as a five-column table. Row i is entry i
// of the reader as it was when the archive was opened: the model shows a
// snapshot taken by Reload, never the live component, which belongs to a
// run's worker thread while the run lasts and may be rewritten by it.
#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <vector>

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

  // Takes a snapshot of the reader's entries (call after every directory
  // read, on the UI thread while no run is under way).
  void Reload();
  // Shows no rows, whatever the reader holds.
  void Clear();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct TRow {
    QString path;
    QString name;
    qint64 size = 0;
    qint64 zipped = 0;
    TDateTime date = 0;
  };
  QString Cell(int row, int column) const;

  TVODIzOra& zip_;
  std::vector<TRow> rows_;
};

}  // namespace tarvex::app
