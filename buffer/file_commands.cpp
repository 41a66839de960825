// Opening a data file into the buffer and saving the buffer to a file.
#include "buffer/file_commands.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <span>
#include <system_error>

#include "base/language_files.h"
#include "base/profile_file.h"
#include "buffer/buffer_tools.h"
#include "buffer/cap_file.h"
#include "buffer/file_formats.h"
#include "buffer/intel_hex.h"

namespace tessary {
namespace {

// Opens `path` to be read from its start, up to `limit` bytes.
bool OpenImage(const std::filesystem::path& path, const char* kind, std::uint32_t limit,
               BufferImage& image, std::string& error) {
  auto file = std::make_shared<SourceFile>(path, kind);
  if (!file->Open()) {
    error = file->error();
    return false;
  }
  image.file_length = file->size();
  image.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(file->size(), limit));
  image.file = std::move(file);
  return true;
}

// Pieces small enough to be summed while they are still in the cache.
constexpr std::size_t kLoadPiece = 256 * 1024;

// Reads `length` bytes of `image` into the block from offset 0, summing as
// they come. Stops early on a read error, a file that ends sooner, or a
// block re-created by an event handled between the pieces; `loaded` says how
// far it came and `error` why it stopped.
std::uint32_t ReadIntoBlock(const BufferParts& parts, const BufferImage& image,
                            std::uint32_t length, std::uint32_t& loaded, std::string& error) {
  Ram_File_Info_Struct& ram = parts.ram;
  std::uint8_t* const block = ram.Data.data();
  const std::size_t block_size = ram.Data.size();
  const bool progress = length > kLoadProgressAbove;
  if (progress) {
    parts.panel.SetProgressMaximum(ProgressBar::Chip1, length);
    parts.panel.SetProgressPosition(ProgressBar::Chip1, 0);
  }
  std::uint32_t sum = 0;
  loaded = 0;
  while (loaded < length) {
    const std::size_t wanted = std::min<std::size_t>(kLoadPiece, length - loaded);
    const std::optional<std::size_t> got =
        image.file->Read(std::span<std::uint8_t>(block + loaded, wanted));
    if (!got) {
      error = image.file->error();
      return sum;
    }
    sum = ByteSum(sum, std::span<const std::uint8_t>(block + loaded, *got));
    loaded += static_cast<std::uint32_t>(*got);
    if (*got < wanted) {
      error =
          "it ended after " + std::to_string(loaded) + " of " + std::to_string(length) + " bytes";
      return sum;
    }
    if (progress) {
      parts.panel.SetProgressPosition(ProgressBar::Chip1, loaded);
      parts.panel.PumpEvents();
      if (ram.Data.data() != block || ram.Data.size() != block_size) {
        // The window lets nothing re-create the block during a load; should
        // it happen all the same, not a byte more goes into freed memory.
        error = "the buffer was re-created while the file was loading";
        loaded = 0;
        return 0;
      }
    }
  }
  return sum;
}

}  // namespace

std::string OpenDialogTitle(const std::filesystem::path& language_file) {
  const ProfileFile file(language_file);
  return ReadDialogText(file, "FileInport", "ODTitle");
}

std::filesystem::path HexImagePath(const std::filesystem::path& temp_folder) {
  return temp_folder / "hex.bin";
}
std::filesystem::path CapImagePath(const std::filesystem::path& temp_folder) {
  return temp_folder / "cap.bin";
}

PreparedDataFile PrepareDataFile(const std::filesystem::path& temp_folder,
                                 const std::filesystem::path& chosen, std::uint32_t limit) {
  PreparedDataFile prepared;
  if (chosen.empty()) {
    prepared.error = "no file was given to load";
    return prepared;
  }
  const DataFileType type = FileTypeOf(chosen);
  prepared.image = chosen;
  if (type != DataFileType::Binary) {
    const std::filesystem::path& temp = temp_folder;
    std::error_code ec;
    if (!std::filesystem::is_directory(temp, ec)) {
      prepared.error = "the working folder '" + PathText(temp) +
                       "' is missing: Intel HEX and CAP files are converted there. Create it "
                       "beside the program";
      return prepared;
    }
    prepared.image = type == DataFileType::IntelHex ? HexImagePath(temp_folder)
                                                     : CapImagePath(temp_folder);
    // An image the chip has no room for is refused here, before it costs
    // memory and disk, rather than cut when it is loaded.
    const ConversionResult result =
        type == DataFileType::IntelHex
            ? ConvertHexFile(chosen, prepared.image, OnFailure::RemoveImage, limit)
            : ConvertCapFile(chosen, prepared.image, OnFailure::RemoveImage, limit);
    if (!result) {
      prepared.error = result.error;
      prepared.fault = result.fault;
      prepared.line = result.line;
      prepared.chosen = chosen;
      return prepared;
    }
    prepared.note = result.note;
    prepared.note_kind = result.note_kind;
    prepared.note_address = result.note_address;
  }
  const char* kind = type == DataFileType::Binary ? "data file" : "converted image";
  if (!OpenImage(prepared.image, kind, limit, prepared.content, prepared.error)) {
    // A converted image that was not loaded must not stay to be taken for
    // the chosen file later.
    if (type != DataFileType::Binary) DiscardImage(prepared.image, chosen);
    return prepared;
  }
  prepared.ok = true;
  return prepared;
}

void LogNotLoaded(OperationLog& log, const PreparedDataFile& prepared) {
  log.LogStamped(prepared.error + "; the buffer is unchanged", LogColour::Error);
}

static const std::string* ConversionFaultText(const Dev_Language_Struct& texts, ConversionFault fault) {
  switch (fault) {
    case ConversionFault::OutsideImage:
      return &texts.LogHexOutsideImage;
    case ConversionFault::RecordCutShort:
      return &texts.LogHexRecordCutShort;
    case ConversionFault::RecordLengthWrong:
      return &texts.LogHexRecordLengthWrong;
    case ConversionFault::NotHexadecimal:
      return &texts.LogHexNotHexadecimal;
    case ConversionFault::BadChecksum:
      return &texts.LogHexBadChecksum;
    case ConversionFault::NoEndRecord:
      return &texts.LogHexNoEndRecord;
    case ConversionFault::EmptyImage:
      return &texts.LogImageEmpty;
    case ConversionFault::None:
    case ConversionFault::TooLarge:  // the detail names the sizes
    case ConversionFault::SourceUnreadable:
    case ConversionFault::ImageUnwritable:
    case ConversionFault::OutOfMemory:
      break;
  }
  return nullptr;
}

void LogNotLoaded(OperationLog& log, const PreparedDataFile& prepared,
                  const Dev_Language_Struct& texts) {
  // A fault of the file's content is worded in the window's language and
  // named by file and line; what the system said of a file it could not
  // open, read or write is passed on as it was said.
  const std::string* fault = ConversionFaultText(texts, prepared.fault);
  if (fault == nullptr) {
    log.LogStamped(texts.LogFileNotLoaded + prepared.error, LogColour::Error);
    return;
  }
  std::string where = PathText(prepared.chosen);
  if (prepared.line != 0) where += ":" + std::to_string(prepared.line);
  log.LogStamped(texts.LogFileNotLoaded + *fault + where, LogColour::Error);
}

std::string TooLongOpenText(const OperationLog& log, std::int32_t language) {
  switch (language) {
    case kLanguageSimplifiedChinese:
      return log.TimeStamp() + "文件长度超过了芯片容量!\r超出部分将被忽略，注意确认！";
    case kLanguageTraditionalChinese:
      return log.TimeStamp() + "文件長度超過了芯片容量!\r超出部分將被忽略，注意確認！";
    default:
      return "The file seledted is bigger than the chip capcity!Please check!";
  }
}

std::string TooLongImportText(const OperationLog& log, const Dev_Language_Struct& texts) {
  return log.TimeStamp() + texts.LogImportTooLong;
}

BufferLoad LoadIntoBuffer(const BufferParts& parts, const BufferImage& image,
                          TooLongReport report) {
  Ram_File_Info_Struct& ram = parts.ram;
  const std::uint32_t limit = BufferLimit(ram, parts.chip);
  const std::uint32_t length = std::min(image.length, limit);
  if (image.cut() || image.length > limit) {
    if (report == TooLongReport::OpenCommand) {
      const std::string text = TooLongOpenText(parts.log, parts.language);
      parts.log.LogLine(text, LogColour::Error);
      // Discarded: an OK-only message: there is no answer to act on.
      (void)parts.panel.ShowMessage(text, parts.texts.MainSoftWareInfo, MessageKind::Warning);
    } else {
      parts.log.LogLine(TooLongImportText(parts.log, parts.texts), LogColour::Error);
    }
  }
  ram.DataLen = length;
  parts.hex.SetScrollMaximum(length);
  parts.hex.SetScrollPosition(0);
  ram.ViewTop = 0;
  BufferLoad load;
  std::uint32_t loaded = 0;
  std::string error;
  const std::uint8_t* const block = ram.Data.data();
  load.sum = ReadIntoBlock(parts, image, length, loaded, error);
  if (loaded < length) {
    load.complete = false;
    // A block re-created meanwhile is its creator's; only the bytes that
    // came into this one are counted.
    if (ram.Data.data() == block) {
      ram.DataLen = loaded;
      parts.hex.SetScrollMaximum(loaded);
    }
    parts.log.LogStamped(parts.texts.LogFileLoadedPartly + error, LogColour::Error);
  }
  parts.hex.BufferChanged();
  return load;
}

void LogConversionNote(OperationLog& log, const PreparedDataFile& prepared,
                       const std::filesystem::path& chosen, const Dev_Language_Struct& texts) {
  switch (prepared.note_kind) {
    case ConversionNote::None:
      return;
    case ConversionNote::GapsOrOverlaps:
      log.LogStamped(texts.LogHexGapsOrOverlaps + PathText(chosen), LogColour::Note);
      return;
    case ConversionNote::OverlapsDiffer: {
      char address[16];
      std::snprintf(address, sizeof address, "0x%08llX",
                    static_cast<unsigned long long>(prepared.note_address));
      log.LogStamped(texts.LogHexOverlapsDiffer + address + " " + PathText(chosen),
                     LogColour::Note);
      return;
    }
  }
}

void TakeLoadedFile(const BufferParts& parts, const BufferLoad& load,
                    const std::filesystem::path& source) {
  parts.ram.CheckSum = load.sum;
  parts.ram.HoldsFile = load.complete;
  parts.ram.Source = BufferSource::File;
  parts.ram.SourceName = PathText(source);
  // A load cut short leaves the bytes that came: the buffer no longer holds
  // the file as it is on disk.
  parts.ram.Modified = !load.complete;
  parts.hex.AlignView();
  parts.hex.RedrawHexView();
}

bool OpenDataFile(const BufferParts& parts, const PreparedDataFile& prepared,
                  const std::filesystem::path& chosen) {
  parts.chip.RamStartAddr = 0;
  parts.ram.Loaded = 1;
  parts.ram.FileName = PathText(prepared.image);
  parts.log.AddPlainLine(parts.log.TimeStamp() + parts.texts.LogFileOpened + parts.ram.FileName);
  LogConversionNote(parts.log, prepared, chosen, parts.texts);

  const BufferLoad load = LoadIntoBuffer(parts, prepared.content, TooLongReport::OpenCommand);
  parts.hex.SetCheckSumText(OpenCheckSumPanelText(load.sum));
  TakeLoadedFile(parts, load, chosen);
  return load.complete;
}

std::filesystem::path SaveFileName(const std::filesystem::path& chosen) {
  if (chosen.filename().u8string().find(u8'.') != std::u8string::npos) return chosen;
  // A device or a pipe (/dev/stdout, a FIFO) is written where it is: the
  // extension is for a new file's name, and /dev/stdout.bin is no output.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(chosen, error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    return chosen;
  }
  std::filesystem::path name = chosen;
  name += ".bin";
  return name;
}

const std::string* OutputRefusalText(const Dev_Language_Struct& texts, OutputRefusal refusal) {
  switch (refusal) {
    case OutputRefusal::Folder:
      return &texts.LogOutputFolder;
    case OutputRefusal::NotAFile:
      return &texts.LogOutputNotAFile;
    case OutputRefusal::ReadOnly:
      return &texts.LogOutputReadOnly;
    case OutputRefusal::NotWritable:
      return &texts.LogOutputNotWritable;
    case OutputRefusal::FifoWithoutReader:
      return &texts.LogOutputFifoWithoutReader;
    case OutputRefusal::None:
      break;
  }
  return nullptr;
}

namespace {

// `texts` null: the English texts of the command line.
bool SaveBuffer(const Ram_File_Info_Struct& ram, OperationLog& log,
                const std::optional<std::filesystem::path>& chosen,
                const Dev_Language_Struct* texts) {
  if (!chosen) return false;
  const std::string not_saved = texts ? texts->LogBufferNotSaved : "the buffer was not saved: ";
  const std::string old_file_kept =
      texts ? texts->LogOldFileKept : "; the file already there is unchanged";
  const std::filesystem::path name = SaveFileName(*chosen);
  ImageFileWriter writer(name);
  if (!writer.Open()) {
    const std::string* refusal = texts ? OutputRefusalText(*texts, writer.refusal()) : nullptr;
    log.LogStamped(not_saved + (refusal ? *refusal + PathText(name) : writer.error()),
                   LogColour::Error);
    return false;
  }
  log.LogStamped((texts ? texts->LogBufferSavedTo : std::string("buffer saved to ")) + PathText(name),
                 LogColour::Highlight);
  const std::span<const std::uint8_t> bytes(ram.Data.data(), ram.ShownLength());
  if (!writer.Write(bytes) || !writer.Commit()) {
    std::error_code ec;
    const bool kept = std::filesystem::exists(name, ec);
    log.LogStamped(not_saved + writer.error() + (kept ? old_file_kept : std::string()),
                   LogColour::Error);
    return false;
  }
  return true;
}

}  // namespace

bool SaveBufferAs(const Ram_File_Info_Struct& ram, OperationLog& log,
                  const std::optional<std::filesystem::path>& chosen) {
  return SaveBuffer(ram, log, chosen, nullptr);
}

bool SaveBufferAs(const Ram_File_Info_Struct& ram, OperationLog& log,
                  const std::optional<std::filesystem::path>& chosen,
                  const Dev_Language_Struct& texts) {
  return SaveBuffer(ram, log, chosen, &texts);
}

}  // namespace tessary
