// The Qt application object for code that needs one but does not own main():
// tests and tools. Programs create their own in main().
#pragma once

namespace Ui {

// Creates the application object once if none exists; it lives until exit.
void ensureApplication();

}  // namespace Ui
