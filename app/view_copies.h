// SPDX-License-Identifier: MIT
// Copies of entries made for viewing or dragging live in one folder per
// window under the temporary folder. The window holds a lock on that folder
// for as long as it lives, so that a later start can tell the folders of
// windows that ended without removing theirs (killed, crashed, logged out)
// from the folders of windows still running, and remove the former.
#pragma once

#include <QString>

namespace tarvex::app {

class TViewCopies {
 public:
  explicit TViewCopies(QString tempDir);
  ~TViewCopies();
  TViewCopies(const TViewCopies&) = delete;
  TViewCopies& operator=(const TViewCopies&) = delete;

  // The window's folder, made and locked on first use; empty when it cannot
  // be made.
  QString Root();

 private:
  QString tempDir_;
  QString root_;
  int lock_ = -1;
};

// Removes a folder of copies, read-only copies and folders included.
void RemoveViewCopies(const QString& root);

// Removes the copy folders under tempDir that belong to this user and that
// no running window holds; returns how many.
int SweepStaleViewCopies(const QString& tempDir);

}  // namespace tarvex::app
