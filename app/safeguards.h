// What keeps a slip of the hand from losing data: the question before a
// change of the chip or the programmer, the backup read before an erase or
// a write, the window's title saying what the buffer holds, and the log's
// own clear and save.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_context.h"

namespace tessary {

// The changes asked about before they start.
enum class ChipChange : std::uint8_t { Erase, Write, Auto, ProjectDownload, FirmwareUpdate };

// The question before `change`: what it does, then the chip, the socket(s)
// and the file it takes its data from (the project's data file, the
// firmware package, or what the buffer holds when `file` is empty). The
// erase names no file: it takes no data.
[[nodiscard]] std::string ChangeQuestion(const AppContext& ctx, ChipChange change,
                                         std::string_view file = {});

// Asks the question unless the operator said not to ask again; "don't ask
// again" is kept in the preferences. True to go ahead; a "no" is logged.
[[nodiscard]] bool ConfirmChipChange(AppContext& ctx, ChipChange change,
                                     std::string_view file = {});

// Everything before an erase, a write or the auto sequence the operator
// started: the question, then the backup when the change alters the chip.
// True to go ahead. Nothing is asked when the operation will refuse at
// once anyway (no programmer, another operation running).
[[nodiscard]] bool ReadyForChange(AppContext& ctx, ChipChange change);

// The main window's title: the program's title, then what the buffer holds
// (the file, or the chip it was read from) and a mark when it was changed
// since.
[[nodiscard]] std::string WindowCaption(const AppContext& ctx);

// The backup menu item: switches the backup before an erase or a write.
void MenuBackupFirstClick(AppContext& ctx);

// "<chip>_<yyyymmdd>_<hhmmss>_CH<n>.bin", with characters that cannot stand
// in a file name (path separators, blanks, control characters) as '_'.
[[nodiscard]] std::string BackupFileName(std::string_view chip, const std::tm& local_time,
                                         std::uint8_t channel);

// The folder the backups go to: the chosen one, else the program's.
[[nodiscard]] std::filesystem::path BackupFolder(const AppContext& ctx);

// Before an erase or a write: when the backup is asked for, reads the chip
// of each socket in use into its own file in BackupFolder and logs where.
// False, with a red line, when any part failed (no programmer, no chip
// chosen, a read that failed or stopped, a file that could not be written):
// the change must then not start. True at once when no backup is asked for.
[[nodiscard]] bool BackUpBeforeChange(AppContext& ctx);

// The log as plain text, one line per entry (UTF-8, "\n" after each).
[[nodiscard]] std::string LogText(const OperationLog& log);

// The log menu's "Save as text": writes LogText into `file` and says so in
// the log; false (with a red line) when it could not be written. No file:
// nothing happens.
bool SaveLogAsText(AppContext& ctx, const std::optional<std::filesystem::path>& file);

// The log menu's "Clear": asks first; true when the log was cleared.
bool ClearLogAsked(AppContext& ctx);

}  // namespace tessary
