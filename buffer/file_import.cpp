// The import mode of the value dialog: a dropped file loaded at a start address.
#include "buffer/file_import.h"

#include "buffer/data_buffer.h"
#include "buffer/file_commands.h"
#include "buffer/file_formats.h"

namespace tessary {

FileEditSetup ImportDialogSetup(std::uint32_t ram_start, const Dev_Language_Struct& texts) {
  FileEditSetup setup;
  setup.mode = FileEditMode::Import;
  setup.caption = texts.ImportDialogCaption;
  setup.label1 = texts.ImportStartLabel;
  setup.value1 = Hex8(ram_start);
  setup.ok = texts.OK;
  setup.cancel = texts.Cancel;
  return setup;
}

bool ImportDataFile(const BufferParts& parts, std::uint32_t start, const PreparedDataFile& prepared,
                    const std::filesystem::path& file) {
  parts.chip.RamStartAddr = start;
  parts.ram.Loaded = 1;
  parts.ram.FileName = PathText(prepared.image);
  // The dropped file's own path, also when an image was loaded in its place.
  parts.log.AddPlainLine(parts.log.TimeStamp() + parts.texts.LogFileOpened + PathText(file));
  LogConversionNote(parts.log, prepared, file, parts.texts);

  const BufferLoad load = LoadIntoBuffer(parts, prepared.content, TooLongReport::FileImport);
  parts.hex.SetCheckSumText(ImportCheckSumPanelText(load.sum));
  TakeLoadedFile(parts, load, file);
  return load.complete;
}

}  // namespace tessary
