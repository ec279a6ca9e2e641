// SPDX-License-Identifier: MIT
// Whether a file is a zip archive, told by its content as the reader tells
// it: a name such as "noext", "doc.docx" or a self-extractor "x.run" is as
// much an archive as "x.zip", and "notes.zip" holding text is none.
#pragma once

#include <QString>

namespace tarvex::app {

// True when the file starts with a zip record or holds the end of a
// central directory within the last 64 KiB (a self-extractor's stub comes
// first; the comment may follow the end record).
bool LooksLikeZip(const QString& path);

}  // namespace tarvex::app
