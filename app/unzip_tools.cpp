// SPDX-License-Identifier: MIT
// Tools of the Unzip page for the open archive: testing it.
#include <memory>

#include "run_controller.h"
#include "tarvexu.h"
#include "test_results.h"
#include "unzip_page.h"

namespace tarvex::app {

void TUnzipPage::TestArchive() {
  auto test = std::make_shared<TArchiveTest>();
  runs_.Start({[this, test] { *test = app::TestArchive(zip_); },
               [this, test] {
                 if (!Results) Results = new TTestResults(&window_);
                 Results->Show(*test);
               }});
}

}  // namespace tarvex::app
