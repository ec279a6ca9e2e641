// SPDX-License-Identifier: MIT
#include "archive_probe.h"

#include <QByteArray>
#include <QFile>

namespace tarvex::app {

namespace {

// Local header, end record of an empty archive, split-archive marker.
bool StartsLikeZip(const QByteArray& head) {
  return head == QByteArray("PK\x03\x04", 4) || head == QByteArray("PK\x05\x06", 4) ||
         head == QByteArray("PK\x07\x08", 4);
}

}  // namespace

bool LooksLikeZip(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  if (StartsLikeZip(file.read(4))) return true;
  // The end record is 22 bytes, followed by a comment of at most 65,535.
  constexpr qint64 kTail = 22 + 65535;
  const qint64 from = file.size() > kTail ? file.size() - kTail : 0;
  if (!file.seek(from)) return false;
  return file.readAll().contains(QByteArray("PK\x05\x06", 4));
}

}  // namespace tarvex::app
