// File > Open and File > Save (As): loading a data file into the buffer
// (converting Intel HEX and CAP files into a raw image in the program's temp
// folder first) and writing the buffer to a raw binary file. The file import
// editor shares the loading steps.
//
// The open and save dialogs belong to the window: it shows them and passes
// the chosen path in, or nothing when the operator cancelled. What the window
// shows of a load (its title, the checksum panel) is set by the caller.
//
// A file is converted and opened, its length taken, before anything of the
// buffer, RamFile, RamStartAddr or the title changes, so a file that cannot
// be opened or converted leaves all of them as they were and is reported in
// red in the log. Its bytes are then read straight into the buffer (a chip's
// worth of data is held once, not twice); a read that fails part-way, which
// only a failing disk or a file cut meanwhile can cause, leaves the bytes
// that came and is reported in red as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buffer/buffer_tools.h"
#include "buffer/file_formats.h"

namespace tessary {

// The open dialog's filter (also set on a drop) and the save dialog's.
inline constexpr std::string_view kOpenDialogFilter =
    "Bin File|*.bin|Cap File|*.cap|Hex File|*.hex|Rom File|*.rom|ALL|*.*";
inline constexpr std::string_view kSaveDialogTitle = "保存缓存区";
inline constexpr std::string_view kSaveDialogFilter = "Bin File|*.bin|ALL|*.*";

// The open dialog's title: FileInport/ODTitle of the current language file.
[[nodiscard]] std::string OpenDialogTitle(const std::filesystem::path& language_file);

// The converted images in the temp folder: hex.bin and cap.bin.
[[nodiscard]] std::filesystem::path HexImagePath(const std::filesystem::path& temp_folder);
[[nodiscard]] std::filesystem::path CapImagePath(const std::filesystem::path& temp_folder);

// A data file opened for loading, its bytes not yet read: the loader reads
// them straight into the buffer, summing each piece as it arrives, so a file
// costs one copy in memory and one pass over it.
struct BufferImage {
  std::shared_ptr<SourceFile> file;  // open at its start
  std::uint64_t file_length = 0;     // the whole file
  std::uint32_t length = 0;          // what is to be read: at most the limit it was opened with

  // The file is longer than the buffer may hold; only its beginning is read.
  [[nodiscard]] bool cut() const { return file_length > length; }
};

// A data file made ready for the buffer.
struct PreparedDataFile {
  bool ok = false;
  std::string error;  // when !ok: for the operator, naming the file
  // When a conversion failed: why, and the line of an Intel HEX source it
  // is on (0 for other faults). The window words the fault in its language.
  ConversionFault fault = ConversionFault::None;
  std::size_t line = 0;
  std::filesystem::path chosen;
  // The file the bytes come from: the chosen file itself, or the converted
  // image for Intel HEX and CAP files. Becomes RamFile.FileName.
  std::filesystem::path image;
  BufferImage content;
  // From the converter: something about the image the operator should know
  // (gaps between records). Empty when there is nothing.
  std::string note;
  ConversionNote note_kind = ConversionNote::None;
  std::uint64_t note_address = 0;  // for OverlapsDiffer
};

// Decides the type of `chosen` by its name, converts Intel HEX into
// temp/hex.bin and CAP into temp/cap.bin (the temp folder must exist), and
// opens the resulting binary file to be read up to `limit` bytes (the room
// the chip has for it). An Intel HEX or CAP image longer than `limit` is refused
// (ConversionFault::TooLarge) before it is converted; a raw file is read up
// to `limit` and reported as cut by the loader. Changes nothing of the
// buffer; the working image in temp is replaced or, after any failure,
// removed.
[[nodiscard]] PreparedDataFile PrepareDataFile(const std::filesystem::path& temp_folder,
                                               const std::filesystem::path& chosen,
                                               std::uint32_t limit);

// The red line of a file that could not be prepared: nothing was loaded.
// The command line's text is English; the window's leads with the text of
// its language, the detail (file, line, what went wrong) after it.
void LogNotLoaded(OperationLog& log, const PreparedDataFile& prepared);
void LogNotLoaded(OperationLog& log, const PreparedDataFile& prepared,
                  const Dev_Language_Struct& texts);

// Who loads, which decides how a file longer than the chip is reported.
enum class TooLongReport : std::uint8_t {
  OpenCommand,  // red log line in the current language, then a message box
  FileImport,   // red log line only
};

// Files longer than this show their loading on the first progress bar, and
// the window's events are handled between the pieces.
inline constexpr std::uint32_t kLoadProgressAbove = 64u << 20;

// What a load brought into the buffer.
struct BufferLoad {
  std::uint32_t sum = 0;  // of the bytes loaded
  // False when the file could not be read to the end it had when it was
  // opened (a disk error, the file cut meanwhile): the buffer then holds the
  // bytes that came, DataLen counts them, and a red line said so.
  bool complete = true;
};

// The loading step shared by File > Open and the file import: DataLen = the
// image's length (cut to the chip, with the caller's report), the scroll bar
// to 0..DataLen at 0, ViewTop = 0, the bytes from offset 0 read straight from
// the file with their sum. Bytes past DataLen keep what they held. The caller
// shows the checksum and redraws.
BufferLoad LoadIntoBuffer(const BufferParts& parts, const BufferImage& image, TooLongReport report);

// Marks the buffer as holding `source` after `load` (its sum, whether it is
// whole; a load cut short counts as modified) and shows it from the top.
void TakeLoadedFile(const BufferParts& parts, const BufferLoad& load,
                    const std::filesystem::path& source);

// The texts of the too-long report.
[[nodiscard]] std::string TooLongOpenText(const OperationLog& log, std::int32_t language);
[[nodiscard]] std::string TooLongImportText(const OperationLog& log);

// Logs a converter's note in grey after the "打开文件:" line, in the
// language of `texts`, naming the chosen file.
void LogConversionNote(OperationLog& log, const PreparedDataFile& prepared,
                       const std::filesystem::path& chosen, const Dev_Language_Struct& texts);

// File > Open of a prepared file (`chosen` is the file the operator chose):
// RamStartAddr = 0, Loaded = 1, FileName (the converted image for Intel HEX
// and CAP), the log shows "hh:mm:ss 打开文件:" + FileName, the buffer is
// loaded, its checksum becomes "CheckSum:0x........H" and the view is
// redrawn. The caller shows the checksum in status panel 3. False when the
// file could not be read to its end (see BufferLoad).
bool OpenDataFile(const BufferParts& parts, const PreparedDataFile& prepared,
                  const std::filesystem::path& chosen);

// The name a save goes to: ".bin" appended when the file name (not the
// folder) has no ".", unless the name is that of an existing device or
// pipe, which is written as named.
[[nodiscard]] std::filesystem::path SaveFileName(const std::filesystem::path& chosen);

// File > Save / Save As (Menu_File_SaveAsClick) after the save dialog:
// writes DataLen bytes of the buffer from offset 0 to SaveFileName(chosen)
// and logs "hh:mm:ss 保存缓存区到文件：" + name in the highlight colour.
// The file is written under a temporary name and put in place only when
// complete, so a failed save leaves any earlier file of that name as it
// was; the failure is logged in red. Nothing in RamFile, the settings or
// the title changes. False when cancelled or failed.
// The failure texts are English, or those of `texts` for the window: a
// target refused for what it is (a folder, a read-only file ...) is worded
// by `texts` and named; what the system said of a failed write is passed on.
bool SaveBufferAs(const Ram_File_Info_Struct& ram, OperationLog& log,
                  const std::optional<std::filesystem::path>& chosen);
bool SaveBufferAs(const Ram_File_Info_Struct& ram, OperationLog& log,
                  const std::optional<std::filesystem::path>& chosen,
                  const Dev_Language_Struct& texts);

// The text of `texts` for a refused output file; nullptr for None.
[[nodiscard]] const std::string* OutputRefusalText(const Dev_Language_Struct& texts,
                                                   OutputRefusal refusal);

}  // namespace tessary
