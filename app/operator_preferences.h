// The window's comforts kept in dev.ini beside the settings, in a section of
// their own ([Window]): whether to ask before changing a chip, the backup
// read before a change, and where the main window last stood. Read at
// start-up after the settings and written when the window closes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/profile_file.h"

namespace tessary {

inline constexpr char kPreferencesSection[] = "Window";

// The main window's frame on the desktop.
struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximised = false;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

struct OperatorPreferences {
  // Ask once before erasing, writing, the auto sequence, a project download
  // and a firmware update ("don't ask again" clears it).
  bool AskBeforeChanges = true;
  // Read the chip into a file before an erase or a write changes it.
  bool BackupBeforeWrite = false;
  // Where those files go; empty: the program's backups folder.
  std::string BackupFolder;
  // Nothing until the window has been closed once.
  std::optional<WindowPlacement> Placement;
};

// Missing keys give the defaults above; a placement with a width or height
// below 100 or without all four numbers is no placement.
void LoadOperatorPreferences(OperatorPreferences& preferences, const ProfileFile& profile);
void SaveOperatorPreferences(const OperatorPreferences& preferences, ProfileFile& profile);

// The placement as stored ("x,y,width,height") and back.
[[nodiscard]] std::string PlacementText(const WindowPlacement& placement);
[[nodiscard]] std::optional<WindowPlacement> ParsePlacement(std::string_view text,
                                                            bool maximised);

}  // namespace tessary
