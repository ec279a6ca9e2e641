// SPDX-License-Identifier: MIT
// Pictures of the window for the README and the software centre, taken by
// "tarvex --screenshot DIR ARCHIVE" (tools/render_screens.sh runs it under a
// virtual X server).
#pragma once

#include <QString>

namespace tarvex::app {

class TForm1;

// Saves the window's pages and views, the questions a run asks and a run in
// progress as tarvex-*.png files in dir. The Zip page lists the files found
// below the open archive's folder.
void GrabScreens(TForm1& form, const QString& dir);

}  // namespace tarvex::app
