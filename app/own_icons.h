// SPDX-License-Identifier: MIT
// Icons of our own for the commands that common icon themes (Adwaita among
// them) have no icon for: without them Qt's stand-ins made Reload and Fix
// look alike and showed Encrypt as a green circle. Drawn, not loaded, so
// that they follow the palette (light and dark) at every size.
#pragma once

#include <QIcon>
#include <QString>

namespace tarvex::app {

// Our icon for a theme icon name ("document-encrypt", "tools-wizard",
// "archive-extract", "archive-insert"); a null icon for other names.
QIcon OwnIcon(const QString& name);

}  // namespace tarvex::app
