// SPDX-License-Identifier: MIT
// The bold headings above the parts of the pages.
#pragma once

#include <QLabel>

namespace tarvex::app {

inline QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace tarvex::app
