// Profile (INI) files with the behaviour the program's settings and language
// files rely on: a missing file, section or key yields the default; a value
// longer than the caller's buffer is cut to one byte less, at a character
// boundary; writing creates the file, the section or the key as needed and
// keeps every other line as it was.
//
// A profile is read once, when it is made, and every key comes from memory:
// a language file is asked for hundreds of keys at a language change. Only a
// regular file (after following symbolic links) of at most kProfileMaxBytes
// is read. Anything else (a FIFO or device, which would block or never end;
// a folder; a larger file; one the system will not let us read) is refused
// as a whole: every key gives its default, the refusal is there for the
// caller to report, and writes leave the file alone, so that a settings
// file the program could not read is never replaced by one holding only
// the program's own keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// The largest settings or language file read: 1 MiB, some thirty times the
// largest language file shipped. A larger file is refused, not cut, since a
// cut file would silently lose the keys past the cut.
inline constexpr std::uint64_t kProfileMaxBytes = std::uint64_t{1} << 20;

// What became of reading a profile from its file.
enum class ProfileLoad : std::uint8_t {
  Read,        // read whole
  Missing,     // no file there yet: every key has its default
  NotAFile,    // refused: a folder, FIFO, device or socket
  TooLarge,    // refused: larger than kProfileMaxBytes
  Unreadable,  // refused: the system would not open or read it
};

class ProfileFile {
 public:
  // Reads the file now (see above); load() says how that went.
  explicit ProfileFile(std::filesystem::path path);

  // A profile already read into memory: reads see `text`, writes change the
  // text and never touch the disk. `path` only names it.
  ProfileFile(std::filesystem::path path, std::string_view text);

  [[nodiscard]] ProfileLoad load() const { return load_; }
  // Whether the file was there but not read (every key has its default).
  [[nodiscard]] bool refused() const {
    return load_ != ProfileLoad::Read && load_ != ProfileLoad::Missing;
  }
  // For a refused file: why, naming it ("'/x/dev.ini' is a FIFO, not a
  // regular file"). Empty otherwise.
  [[nodiscard]] const std::string& load_error() const { return load_error_; }

  // The value of section/key (names compared without regard to ASCII case;
  // surrounding blanks removed, one pair of enclosing quotes removed), or
  // `fallback`. The result holds at most buffer_size - 1 bytes and never ends
  // inside a UTF-8 sequence.
  [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                       std::string_view fallback, std::size_t buffer_size) const;

  // The value read as a decimal integer (leading blanks skipped, optional
  // sign, digits up to the first non-digit; no digits gives 0), or `fallback`
  // when the key is missing.
  [[nodiscard]] std::int32_t ReadInt(std::string_view section, std::string_view key,
                                     std::int32_t fallback) const;

  // Sets section/key to value. False when the file could not be written,
  // or was refused when it was read (it is then left as it is).
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Names of the keys of a section in file order (empty when missing).
  [[nodiscard]] std::vector<std::string> Keys(std::string_view section) const;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  // The text cut into lines, as read (or given) and as written since.
  std::vector<std::string> lines_;
  bool on_disk_ = false;  // writes go to path_
  ProfileLoad load_ = ProfileLoad::Read;
  std::string load_error_;
};

// Cuts text to at most max_bytes bytes without splitting a UTF-8 sequence.
[[nodiscard]] std::string CutAtCharacterBoundary(std::string_view text, std::size_t max_bytes);

}  // namespace tessary
