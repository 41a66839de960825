// The operator's choices kept between runs in dev.ini (ProgramPaths::SettingsFile):
// read once at start-up, written once when the main window closes.
#pragma once

#include <filesystem>
#include <string>

#include "app/app_context.h"
#include "base/profile_file.h"

namespace tessary {

inline constexpr char kFallbackDefaultMode[] = "Velor";

// The file dialogs' folder before one was chosen: the user's home folder
// ($HOME), or the current folder when there is none.
[[nodiscard]] std::string DefaultFileFolder();

// Reads every key (missing ones give their defaults, long texts are cut to
// the buffer) into the records, then zeroes the run counters.
void LoadSettings(AppContext& ctx, const ProfileFile& profile);

// Writes every key back, numbers with a leading space as " %i" gives them.
void SaveSettings(const AppContext& ctx, ProfileFile& profile);

// The serial number rule and its next value ([PrjInfo] SnEn, SnLen,
// SnEndian, SnAddr and SnValue, the last two hexadecimal).
void LoadSerialSettings(Prj_Info_Struct& prj, const ProfileFile& profile);

// The production bench's own keys ([Production] Bench, the record
// column's bench name).
void LoadProductionSettings(AppContext& ctx, const ProfileFile& profile);

// Where the window's auto runs put their rows ([Production] Record): a CSV
// file, a postgresql:// server, or empty for one file a day.
void LoadRecordSetting(AppContext& ctx, const ProfileFile& profile);

// Writes the serial number keys to the settings file at once, so the next
// value survives a crash and the next run, in the window or the command
// line, goes on from it. False when the file could not be written.
[[nodiscard]] bool SaveSerialSettings(const AppContext& ctx);

// A default model of fewer than 4 or more than 8 characters cannot be a
// model name; it becomes "Velor". Run after the settings are loaded.
void NormaliseDefaultMode(Dev_Inf_Struct& info);

}  // namespace tessary
