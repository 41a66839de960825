// A data file named on the desktop program's command line (`tessary FILE`,
// the desktop entry's %f): loaded once the window has started, as File >
// Open would load it.
#pragma once

#include <filesystem>

namespace tessary {

class AppContext;
class MainWindow;

// Loads `file` (made absolute against the current folder) into the buffer
// and makes it the open dialog's file. False when it could not be loaded:
// the log says why and the buffer stays as it was. Before the programmer
// was looked for, a readable file is held and loaded after the first scan.
bool OpenFileAtStart(MainWindow& window, AppContext& ctx, const std::filesystem::path& file);

}  // namespace tessary
