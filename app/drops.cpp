// SPDX-License-Identifier: MIT
#include "drops.h"

#include <QDropEvent>

namespace tarvex::app {

bool AcceptAsCopy(QDropEvent* event) {
  // A source offering only Move or Link gets an ignored event and the caller false.
  if (!(event->possibleActions() & Qt::CopyAction)) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace tarvex::app
