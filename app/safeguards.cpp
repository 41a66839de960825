// Questions before a change, the backup read, the title and the log's menu.
#include "app/safeguards.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/chip_handlers.h"
#include "app/programmer_options.h"
#include "buffer/file_formats.h"
#include "operations/chip_commands.h"
#include "operations/programming.h"

namespace tessary {
namespace {

// Removes trailing blanks only. Leading blanks stay, and an empty text stays empty.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

const std::string& ChangeText(const Dev_Language_Struct& texts, ChipChange change) {
  switch (change) {
    case ChipChange::Erase:
      return texts.AskErase;
    case ChipChange::Write:
      return texts.AskWrite;
    case ChipChange::Auto:
      return texts.AskAuto;
    case ChipChange::ProjectDownload:
      return texts.AskDownload;
    case ChipChange::FirmwareUpdate:
      return texts.AskFirmware;
  }
  // Reached only for a value outside the five enumerators; it falls back to the write question.
  return texts.AskWrite;
}

// The socket(s) the change will use: both in the dual mode, else the one
// the last socket check chose.
std::uint8_t SelectorOf(const AppContext& ctx) {
  // In dual mode this gives both sockets even before a socket check has set ChannelSelector.
  return ctx.Window.SocketTypeIndex == kSocketModeDual ? kChannelBoth
                                                       : ctx.CurrentPrj.ChannelSelector;
}

// Marks the backup read as a running operation: the window disables the
// other operations and a stop press ends the read.
class BackupScope {
 public:
  // Clearing StopRequest keeps an earlier stop press from ending this read at once.
  explicit BackupScope(AppContext& ctx) : ctx_(ctx) {
    ctx_.CurrentPrj.StopRequest = 0;
    ctx_.Window.OperationRunning = true;
    ctx_.panel.MainWindowStateChanged();
  }
  // Runs on every return from BackUpBeforeChange once the scope exists, failures included, so the
  // window is never left marked as running.
  ~BackupScope() {
    ctx_.Window.OperationRunning = false;
    ctx_.panel.MainWindowStateChanged();
  }
  // With copies forbidden, the running flag is cleared exactly once.
  BackupScope(const BackupScope&) = delete;
  BackupScope& operator=(const BackupScope&) = delete;

 private:
  AppContext& ctx_;
};

bool WriteWhole(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The fail bit after close covers a file that would not open as well as a failed write or close.
  // An empty vector gives an empty file.
  return !out.fail();
}

}  // namespace

std::string ChangeQuestion(const AppContext& ctx, ChipChange change, std::string_view file) {
  const Dev_Language_Struct& t = ctx.Texts;
  std::string text = ChangeText(t, change);
  switch (change) {
    case ChipChange::Erase:
    case ChipChange::Write:
    case ChipChange::Auto:
      text += "\n" + t.AskChip + ctx.CurrentPrj.ChipName;
      // The socket name loses its trailing blanks here, so the question line does not end in a
      // blank.
      text += "\n" + t.AskSocket + std::string(Trimmed(ChannelName(SelectorOf(ctx))));
      if (change != ChipChange::Erase) {
        text += "\n" + t.AskFile + (file.empty() ? BufferDescription(ctx) : std::string(file));
      }
      break;
    case ChipChange::ProjectDownload:
      text += "\n" + t.AskChip + ctx.CurrentPrj.ChipName;
      text += "\n" + t.AskFile + std::string(file);
      break;
    case ChipChange::FirmwareUpdate:
      text += "\n" + ctx.DeviceInfo.DevName + " " + ctx.DeviceInfo.FirmVer;
      if (!file.empty()) text += "\n" + t.AskFile + std::string(file);
      break;
  }
  return text;
}

bool ConfirmChipChange(AppContext& ctx, ChipChange change, std::string_view file) {
  // When asking is off, this returns true without a question or a log line.
  if (!ctx.Preferences.AskBeforeChanges) return true;
  const std::string question = ChangeQuestion(ctx, change, file);
  switch (ctx.panel.AskToGoOn(question, ctx.Texts.AskTitle, ctx.Texts.AskDontAskAgain)) {
    case GoOnAnswer::Go:
      return true;
    case GoOnAnswer::GoAndStopAsking:
      // Only the preference changes here, so every later call returns true at once.
      ctx.Preferences.AskBeforeChanges = false;
      return true;
    case GoOnAnswer::Cancel:
      break;
  }
  // The cancel line is LogChangeCancelled followed by the change's own question text.
  ctx.log.LogStamped(ctx.Texts.LogChangeCancelled + ChangeText(ctx.Texts, change), LogColour::Note);
  return false;
}

bool ReadyForChange(AppContext& ctx, ChipChange change) {
  // Returning true lets the operation itself refuse and log why, instead of asking first.
  if (!ctx.link.LinkOpen() || ctx.Window.OperationRunning) return true;
  if (!ConfirmChipChange(ctx, change)) return false;
  bool alters_chip = false;
  switch (change) {
    case ChipChange::Erase:
    case ChipChange::Write:
      alters_chip = true;
      break;
    case ChipChange::Auto:
      // The auto sequence counts as a change only when its erase or write step is on. Project
      // downloads and firmware updates are never backed up.
      alters_chip = ctx.CurrentPrj.OprErase != 0 || ctx.CurrentPrj.OprWrite != 0;
      break;
    case ChipChange::ProjectDownload:
    case ChipChange::FirmwareUpdate:
      break;
  }
  // The backup comes after the confirmation, so a cancel reads nothing from the chip.
  return !alters_chip || BackUpBeforeChange(ctx);
}

std::string WindowCaption(const AppContext& ctx) {
  // A non-empty language title wins over the window's own title.
  const std::string& base =
      ctx.Texts.MainSoftWareInfo.empty() ? ctx.Window.Title : ctx.Texts.MainSoftWareInfo;
  const Ram_File_Info_Struct& ram = ctx.RamFile;
  std::string caption = base;
  switch (ram.Source) {
    case BufferSource::Blank:
      break;
    case BufferSource::File:
      caption += "    " + ram.SourceName;
      break;
    case BufferSource::Chip:
      // For example, a buffer read from a chip and then edited gives base, four blanks,
      // BufferFromChip, the chip name, then " *".
      caption += "    " + ctx.Texts.BufferFromChip + ram.SourceName;
      break;
  }
  if (ram.Modified) caption += " *";
  return caption;
}

void MenuBackupFirstClick(AppContext& ctx) {
  // Only the preference flips; BackUpBeforeChange reads it at the next change.
  ctx.Preferences.BackupBeforeWrite = !ctx.Preferences.BackupBeforeWrite;
  ctx.panel.MainWindowStateChanged();
}

std::string BackupFileName(std::string_view chip, const std::tm& t, std::uint8_t channel) {
  std::string name;
  for (const char c : chip) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above are kept, so UTF-8 chip names pass through unchanged. For example,
    // "A/B C" becomes "A_B_C".
    const bool unfit = byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ' ' ||
                       c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
                       c == '|';
    name += unfit ? '_' : c;
  }
  // Can happen only for an empty chip name, because unfit characters are replaced, not dropped.
  if (name.empty()) name = "chip";
  char stamp[48];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. Channel 0 becomes "CH1".
  // snprintf stays within the 48 bytes, cutting the text if it would not fit.
  std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d_%02d%02d%02d_CH%d.bin", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<int>(channel) + 1);
  return name + stamp;
}

std::filesystem::path BackupFolder(const AppContext& ctx) {
  if (!ctx.Preferences.BackupFolder.empty()) return ctx.Preferences.BackupFolder;
  return ctx.Paths.BackupsFolder();
}

bool BackUpBeforeChange(AppContext& ctx) {
  if (!ctx.Preferences.BackupBeforeWrite) return true;
  // Each failure logs LogBackupFailed plus its reason and returns false, so every check fits on
  // one line.
  const auto failed = [&ctx](const std::string& why) {
    ctx.log.LogStamped(ctx.Texts.LogBackupFailed + why, LogColour::Error);
    return false;
  };
  if (!ctx.link.LinkOpen()) return failed(ctx.Texts.DevConStaOffline);
  if (!ctx.CurrentPrj.ChipSelected()) return failed(ctx.Texts.LogChipEraseChipErr);
  // A refusal here logs two lines: CheckSockets' own red line and this one. CheckSockets also sets
  // the ChannelSelector the loop below reads.
  if (!CheckSockets(ctx)) return failed(ctx.Texts.LogSocketQueryFailed);
  const std::filesystem::path folder = BackupFolder(ctx);
  std::error_code error;
  // A folder that already exists is not an error.
  std::filesystem::create_directories(folder, error);
  if (error) return failed(PathText(folder) + " (" + error.message() + ")");

  // Made only after all checks passed, so the window shows an operation running only while the
  // reads happen.
  const BackupScope running(ctx);
  // One time is taken before the loop, so the files of both sockets share one stamp and differ
  // only in their CH suffix.
  const std::tm now = ctx.clock.LocalTime();
  for (const std::uint8_t channel : SocketsOfSelector(ctx.CurrentPrj.ChannelSelector)) {
    // A fresh buffer for each socket keeps the backup out of RamFile.
    Ram_File_Info_Struct copy;
    const ChipJob job{ctx.link, ctx.CurrentPrj, copy, ctx.BadBlocks[channel == kChannelCh2 ? 1 : 0],
                      ctx.Window.IgnoreInvalidBlocks, ctx.log, ctx.panel, ctx.Texts, ctx.clock};
    const OperationResult result = ReadChip(job, channel);
    const std::string socket(ChannelName(channel));
    switch (result) {
      case OperationResult::Ok:
        break;
      case OperationResult::Stopped:
        return failed(socket + ctx.Texts.LogOperationStopped);
      case OperationResult::Failed:
        return failed(socket + ctx.Texts.LogChipReadError);
    }
    // Checked after each read, because a read can end with the programmer gone.
    if (!ctx.link.LinkOpen()) return failed(ctx.Texts.DevConStaOffline);
    const std::filesystem::path file =
        folder / BackupFileName(ctx.CurrentPrj.ChipName, now, channel);
    // A failed write stops before the next socket; files already written stay.
    if (!WriteWhole(file, copy.Data)) return failed(PathText(file));
    ctx.log.LogStamped(socket + ctx.Texts.LogBackupDone + PathText(file), LogColour::Success);
  }
  return true;
}

std::string LogText(const OperationLog& log) {
  std::string text;
  // Only each entry's text goes into the result; an empty log gives an empty string.
  for (const LogEntry& line : log.Lines()) {
    text += line.text;
    text += '\n';
  }
  return text;
}

bool SaveLogAsText(AppContext& ctx, const std::optional<std::filesystem::path>& file) {
  if (!file) return false;
  // The text is built before the file is written, so the saved or not-saved line is not in the
  // file.
  const std::string text = LogText(ctx.log);
  std::ofstream out(*file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out.fail()) {
    ctx.log.LogStamped(ctx.Texts.LogNotSaved + PathText(*file), LogColour::Error);
    return false;
  }
  ctx.log.LogStamped(ctx.Texts.LogSaved + PathText(*file), LogColour::Success);
  return true;
}

bool ClearLogAsked(AppContext& ctx) {
  // Only a Yes clears the log; any other answer leaves it as it is.
  if (ctx.panel.ShowMessage(ctx.Texts.AskClearLog, ctx.Texts.AskTitle, MessageKind::Question) !=
      MessageAnswer::Yes) {
    return false;
  }
  ctx.log.Clear();
  return true;
}

}  // namespace tessary
