// Entry points of the File and Buffer menus and of the value dialog.
#include "app/buffer_handlers.h"

#include "base/language_files.h"
#include "buffer/file_commands.h"
#include "buffer/file_formats.h"
#include "buffer/file_import.h"

namespace tessary {
namespace {

// A load long enough to show progress handles the window's events between
// its pieces: meanwhile it counts as the running operation, so the window
// refuses whatever would change or re-create the buffer under it.
class LoadScope {
 public:
  LoadScope(AppContext& ctx, const PreparedDataFile& prepared)
      : ctx_(ctx),
        marked_(prepared.content.length > kLoadProgressAbove && !ctx.Window.OperationRunning) {
    if (!marked_) return;
    ctx_.Window.OperationRunning = true;
    ctx_.panel.MainWindowStateChanged();
  }
  ~LoadScope() {
    if (!marked_) return;
    ctx_.Window.OperationRunning = false;
    ctx_.panel.MainWindowStateChanged();
  }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;

 private:
  AppContext& ctx_;
  bool marked_;
};

}  // namespace

BufferParts BufferPartsOf(AppContext& ctx) {
  return {ctx.RamFile, ctx.Hex,   ctx.CurrentPrj,         ctx.log,
          ctx.panel,   ctx.Texts, ctx.DeviceInfo.Language};
}

std::filesystem::path LanguageFileOf(const AppContext& ctx) {
  return LanguageFilePath(ctx.Paths.DataFolder(), ctx.DeviceInfo.Language);
}

FileEditSetup MenuBufferFillClick(const AppContext& ctx) {
  return BufferFillSetup(LanguageFileOf(ctx), ctx.CurrentPrj.ChipSize, ctx.Texts);
}

FileEditSetup MenuBufferGotoClick(const AppContext& ctx) {
  return BufferGotoSetup(LanguageFileOf(ctx), ctx.RamFile.ViewTop, ctx.Texts);
}

FileEditSetup MenuBufferFindClick(const AppContext& ctx) {
  return BufferFindSetup(LanguageFileOf(ctx), ctx.Texts);
}

FileEditSetup FileImportSetup(const AppContext& ctx) {
  return ImportDialogSetup(ctx.CurrentPrj.RamStartAddr, ctx.Texts);
}

FileEditResult FileImportOk(AppContext& ctx, const FileEditFields& fields,
                            const std::filesystem::path& file) {
  const BufferParts parts = BufferPartsOf(ctx);
  const std::optional<std::uint32_t> start = ReadHexOffset(parts, fields.value1);
  if (!start) return {.close = false};
  if (*start >= ctx.CurrentPrj.ChipSize) {
    // No byte of the chip lies at or above that address: the operator may
    // type another one.
    ctx.log.LogStamped(ctx.Texts.LogDataBeyondChip + " 0x" + Hex8(*start), LogColour::Error);
    ctx.panel.MainWindowStateChanged();
    return {.close = false};
  }
  // The file goes above the new start address: that is the room it has.
  Prj_Info_Struct at_start = ctx.CurrentPrj;
  at_start.RamStartAddr = *start;
  const PreparedDataFile prepared =
      PrepareDataFile(ctx.Paths.TempFolder(), file, BufferLimit(ctx.RamFile, at_start));
  if (!prepared.ok) {
    LogNotLoaded(ctx.log, prepared, ctx.Texts);
    return {};
  }
  {
    const LoadScope loading(ctx, prepared);
    // Discarded: a file read only in part is reported in red by the load;
    // the dialog closes either way.
    (void)ImportDataFile(parts, *start, prepared, file);
  }
  ctx.SetStatusPanel(3, ctx.Hex.CheckSumText());
  ShowStartAddress(ctx);
  ctx.panel.MainWindowStateChanged();
  return {};
}

void ShowStartAddress(AppContext& ctx) {
  const std::uint32_t start = ctx.CurrentPrj.RamStartAddr;
  ctx.SetStatusPanel(2, start == 0 ? std::string() : ctx.Texts.StartAddressPanel + Hex8(start) + "H");
}

FileEditResult btnFileInportOKClick(AppContext& ctx, FileEditMode mode,
                                    const FileEditFields& fields,
                                    const std::filesystem::path& import_file,
                                    RandomByteSource& random) {
  const BufferParts parts = BufferPartsOf(ctx);
  switch (mode) {
    case FileEditMode::Import:
      return FileImportOk(ctx, fields, import_file);
    case FileEditMode::Fill: {
      const FileEditResult result = BufferFillOk(parts, fields, random);
      ctx.SetStatusPanel(3, ctx.Hex.CheckSumText());
      return result;
    }
    case FileEditMode::Goto:
      return BufferGotoOk(parts, fields);
    case FileEditMode::Find:
      return BufferFindOk(parts, fields);
  }
  return {};
}

bool sbOpenFileClick(AppContext& ctx, const std::optional<std::filesystem::path>& chosen) {
  if (!chosen) {
    ctx.Window.OpenDialogFile = PathText(ctx.Paths.TempFolder() / "test.bin");
    ctx.panel.MainWindowStateChanged();
    return false;
  }
  return LoadDataFile(ctx, *chosen);
}

bool LoadDataFile(AppContext& ctx, const std::filesystem::path& file) {
  const std::optional<std::filesystem::path> chosen = file;
  const std::string chosen_text = PathText(*chosen);
  ctx.Window.OpenDialogFile = chosen_text;
  // File > Open puts the file at chip address 0: the whole chip is its room.
  Prj_Info_Struct from_zero = ctx.CurrentPrj;
  from_zero.RamStartAddr = 0;
  const PreparedDataFile prepared =
      PrepareDataFile(ctx.Paths.TempFolder(), *chosen, BufferLimit(ctx.RamFile, from_zero));
  if (!prepared.ok) {
    LogNotLoaded(ctx.log, prepared, ctx.Texts);
    ctx.panel.MainWindowStateChanged();
    return false;
  }

  ctx.DeviceInfo.FilePath = chosen_text;
  ctx.Window.Title = ctx.Texts.MainSoftWareInfo + "    " + chosen_text;
  ctx.panel.MainWindowStateChanged();
  const BufferParts parts = BufferPartsOf(ctx);
  bool complete = false;
  {
    const LoadScope loading(ctx, prepared);
    complete = OpenDataFile(parts, prepared, *chosen);
  }
  ctx.SetStatusPanel(3, ctx.Hex.CheckSumText());
  ShowStartAddress(ctx);
  return complete;
}

bool Menu_File_SaveAsClick(AppContext& ctx, const std::optional<std::filesystem::path>& chosen) {
  return SaveBufferAs(ctx.RamFile, ctx.log, chosen, ctx.Texts);
}

std::optional<HexRange> MenuBufferFindNextClick(AppContext& ctx) {
  const BufferParts parts = BufferPartsOf(ctx);
  return FindNextMatch(parts);
}

}  // namespace tessary
