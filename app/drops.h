// SPDX-License-Identifier: MIT
// How the window takes files dropped on it: always as a copy. A source that
// offers Copy|Move deletes its files when the drop answers Move, and neither
// zipping nor opening an archive is a reason to take files away from the
// user.
#pragma once

class QDropEvent;

namespace tarvex::app {

// Accepts the drop as a copy; ignores it when the source cannot copy.
bool AcceptAsCopy(QDropEvent* event);

}  // namespace tarvex::app
