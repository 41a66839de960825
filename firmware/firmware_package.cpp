// Firmware package layout, lookup, check, versions and choice.
#include "firmware/firmware_package.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace tessary {
namespace {

constexpr std::uint8_t kFormatByte = 0x03;
constexpr std::uint8_t kFormatLetter = 0x69;  // 'i'
constexpr std::size_t kEntryNameSize = 26;

// Reads a 24-bit big-endian field with the first byte as the highest, so bytes 01 02 03 give
// 0x010203.
std::uint32_t Get24(const std::uint8_t* at) {
  return (static_cast<std::uint32_t>(at[0]) << 16) | (static_cast<std::uint32_t>(at[1]) << 8) |
         at[2];
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The entry's name up to its zero byte (or all 26 bytes without one).
std::string_view EntryName(const std::uint8_t* entry) {
  const auto* first = reinterpret_cast<const char*>(entry);
  // The search stops at the first zero byte within the 26-byte name field, so "iap.bin" followed
  // by zeros compares equal to kFirmwareImageItem; bytes after that zero are ignored.
  return std::string_view(first, std::find(first, first + kEntryNameSize, '\0') - first);
}

enum class Lookup : std::uint8_t { Found, BadHeader, DirectoryCut, NotFound };

Lookup LookUp(std::span<const std::uint8_t> package, std::string_view name, PackageItem& item) {
  if (package.size() < kPackageHeaderSize) return Lookup::BadHeader;
  // The header is refused only when both bytes differ, so a header carrying either the format byte
  // or the format letter is accepted.
  if (package[0] != kFormatByte && package[1] != kFormatLetter) return Lookup::BadHeader;
  const std::size_t entries = package[6];
  // Byte 7 counts directory units of 2048 bytes; a value of 1 ends the directory at 2048.
  const std::size_t directory_end = std::size_t{package[7]} * kPackageDirectoryUnit;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = kPackageDirectoryOffset + kPackageEntrySize * i;
    // Entries start at 128 and follow every 32 bytes, so entry 3 starts at 224. The lookup stops
    // with DirectoryCut at the first entry that starts past the directory end or whose 32 bytes
    // pass the end of the data, even if a later entry would match.
    if (at > directory_end || at + kPackageEntrySize > package.size()) return Lookup::DirectoryCut;
    const std::uint8_t* entry = package.data() + at;
    if (EntryName(entry) == name) {
      // The entry holds the name in bytes 0 to 25, the item's offset in bytes 26 to 28 and its
      // length in bytes 29 to 31.
      item = {Get24(entry + 26), Get24(entry + 29)};
      return Lookup::Found;
    }
  }
  return Lookup::NotFound;
}

// Two decimal digits at 0-based `at`; nullopt otherwise.
std::optional<int> TwoDigits(std::string_view text, std::size_t at) {
  if (at + 2 > text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1])) return std::nullopt;
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool FindPackageItem(std::span<const std::uint8_t> package, std::string_view name,
                     std::uint32_t& offset, std::uint32_t& length) {
  PackageItem item;
  // On any lookup failure `offset` and `length` keep whatever the caller had in them.
  if (LookUp(package, name, item) != Lookup::Found) return false;
  offset = item.offset;
  length = item.length;
  return true;
}

bool IsDemoPackage(std::span<const std::uint8_t> package) {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  return FindPackageItem(package, kDemoPackageItem, offset, length);
}

PackageCheck CheckFirmwarePackage(std::span<const std::uint8_t> package) {
  PackageCheck check;
  // This size test is repeated here so that a short buffer reports TooShort rather than the
  // UnknownFormat that LookUp's BadHeader would map to.
  if (package.size() < kPackageHeaderSize) {
    check.problem = PackageProblem::TooShort;
    return check;
  }
  switch (LookUp(package, kFirmwareImageItem, check.image)) {
    case Lookup::Found:
      break;
    case Lookup::BadHeader:
      check.problem = PackageProblem::UnknownFormat;
      return check;
    case Lookup::DirectoryCut:
      check.problem = PackageProblem::DirectoryCut;
      return check;
    case Lookup::NotFound:
      check.problem = PackageProblem::NoImage;
      return check;
  }
  // The bounds test is done in 64 bits, so offset plus length cannot wrap before it is compared
  // with the file size.
  if (check.image.length == 0) {
    check.problem = PackageProblem::ImageEmpty;
  } else if (std::uint64_t{check.image.offset} + check.image.length > package.size()) {
    check.problem = PackageProblem::ImageOutsideFile;
  }
  return check;
}

std::vector<std::uint8_t> BuildFirmwarePackage(std::span<const NamedItem> items) {
  // Sixty 32-byte entries from offset 128 end exactly at 2048, which fills the one-unit directory
  // that byte 7 declares.
  const std::size_t count = std::min<std::size_t>(items.size(), 60);
  std::vector<std::uint8_t> package(kPackageDirectoryUnit, 0);
  package[0] = kFormatByte;
  package[1] = kFormatLetter;
  package[6] = static_cast<std::uint8_t>(count);
  package[7] = 1;
  for (std::size_t i = 0; i < count; ++i) {
    const NamedItem& item = items[i];
    std::uint8_t* entry = package.data() + kPackageDirectoryOffset + kPackageEntrySize * i;
    // The package starts zero-filled and at most 25 name bytes are copied, so byte 25 of every
    // entry stays a zero terminator for EntryName.
    std::copy_n(item.name.begin(), std::min(item.name.size(), kEntryNameSize - 1), entry);
    const auto put24 = [](std::uint8_t* at, std::size_t value) {
      at[0] = static_cast<std::uint8_t>(value >> 16);
      at[1] = static_cast<std::uint8_t>(value >> 8);
      at[2] = static_cast<std::uint8_t>(value);
    };
    // Each item's offset is the package size before its bytes are appended, so the first item
    // lands at 2048 and each later one follows the previous item.
    put24(entry + 26, package.size());
    put24(entry + 29, item.bytes.size());
    // Grows the package after the last use of `entry`.
    package.insert(package.end(), item.bytes.begin(), item.bytes.end());
  }
  return package;
}

bool ReadPackageFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                     std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = path.string() + ": no such file";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = path.string() + ": " + ec.message();
    return false;
  }
  // The size is checked before any bytes are read, so an oversized file never gets a buffer
  // allocated.
  if (size > kMaxPackageFileSize) {
    error = path.string() + ": " + std::to_string(size) +
            " bytes, longer than any firmware package (32 MiB)";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path.string() + ": cannot be opened for reading";
    return false;
  }
  bytes.assign(static_cast<std::size_t>(size), 0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    error = path.string() + ": read error";
    return false;
  }
  return true;
}

std::string_view PackageFileName(std::string_view path) {
  const std::size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::optional<int> PackageVersion(std::string_view file_name, std::string_view dev_name) {
  const std::size_t p = (StartsWith(dev_name, "ZEK") || StartsWith(dev_name, "Velor")) ? 7 : 6;
  // The header gives p as 1-based, so the fields are read at 0-based p-1, p+1 and p+3. With dev
  // "ABCD" (p = 6) and file "ABCD_020103.iap", the fields are 02, 01 and 03, which gives 213.
  const auto first = TwoDigits(file_name, p - 1);
  const auto second = TwoDigits(file_name, p + 1);
  const auto third = TwoDigits(file_name, p + 3);
  if (!first || !second || !third) return std::nullopt;
  return 100 * *first + 10 * *second + *third;
}

bool PackageSuitsModel(std::string_view file_name, std::string_view dev_name) {
  // When dev_name is shorter than four characters, the whole of it must equal the file name's
  // first characters of the same length, plus any further ones the file name has. An empty model
  // suits nothing.
  return !dev_name.empty() && file_name.substr(0, 4) == dev_name.substr(0, 4);
}

std::optional<int> RunningFirmwareVersion(std::string_view firm_ver) {
  const auto digit_at = [&](std::size_t at) { return at < firm_ver.size() && IsDigit(firm_ver[at]); };
  // For "ABC 1.2.3" the digits at 0-based 4, 6 and 8 give 123.
  if (digit_at(4) && digit_at(6) && digit_at(8))
    return 100 * (firm_ver[4] - '0') + 10 * (firm_ver[6] - '0') + (firm_ver[8] - '0');
  for (std::size_t at = 0; at + 5 <= firm_ver.size(); ++at) {
    // A group must not touch another digit on either side, so "V1.2.3" gives 123 (at = 1), while
    // "11.2.3" does not match at 0 or at 1.
    if (digit_at(at) && firm_ver[at + 1] == '.' && digit_at(at + 2) && firm_ver[at + 3] == '.' &&
        digit_at(at + 4) && (at == 0 || !IsDigit(firm_ver[at - 1])) && !digit_at(at + 5)) {
      return 100 * (firm_ver[at] - '0') + 10 * (firm_ver[at + 2] - '0') + (firm_ver[at + 4] - '0');
    }
  }
  return std::nullopt;
}

std::vector<ListedPackage> ListPackages(std::span<const std::filesystem::path> folders,
                                        std::string_view dev_name) {
  std::vector<ListedPackage> listed;
  for (const std::filesystem::path& folder : folders) {
    std::vector<ListedPackage> here;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // An error from opening or advancing the iterator ends this folder's listing and keeps what it
    // found so far.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::filesystem::path& path = it->path();
      if (path.extension() != ".iap" || it->is_directory(ec)) continue;
      ListedPackage package;
      package.path = path;
      package.file_name = path.filename().string();
      package.suits_model = PackageSuitsModel(package.file_name, dev_name);
      // The version and the demo flag are worked out only for packages that suit the model. The
      // demo test reads the whole file, and a file that cannot be read counts as not demo.
      if (package.suits_model) {
        package.version = PackageVersion(package.file_name, dev_name);
        std::vector<std::uint8_t> bytes;
        std::string ignored;
        package.demo = ReadPackageFile(path, bytes, ignored) && IsDemoPackage(bytes);
      }
      here.push_back(std::move(package));
    }
    // Sorting happens inside each folder only, so a package from an earlier folder always comes
    // before one from a later folder.
    std::sort(here.begin(), here.end(),
              [](const ListedPackage& a, const ListedPackage& b) { return a.file_name < b.file_name; });
    listed.insert(listed.end(), std::make_move_iterator(here.begin()),
                  std::make_move_iterator(here.end()));
  }
  return listed;
}

AutomaticChoice ChoosePackage(std::span<const std::filesystem::path> folders,
                              std::string_view dev_name, std::string_view firm_ver,
                              bool demo_allowed) {
  AutomaticChoice choice;
  choice.listed = ListPackages(folders, dev_name);
  if (!demo_allowed) {
    std::erase_if(choice.listed, [](const ListedPackage& package) { return package.demo; });
  }
  // The running version is filled in before the empty check, so it is reported even when no
  // package is left after demo packages are removed.
  choice.running_version = RunningFirmwareVersion(firm_ver);
  if (choice.listed.empty()) return choice;
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < choice.listed.size(); ++i) {
    const std::optional<int> version = choice.listed[i].version;
    // best_version starts at 0 and must be strictly exceeded, so version 0 is never chosen and the
    // first of several equal versions wins.
    if (version && *version > choice.best_version) {
      choice.best_version = *version;
      best = i;
    }
  }
  if (!best) {
    choice.outcome = AutomaticChoiceOutcome::NoneNewer;
  } else if (!choice.running_version) {
    choice.outcome = AutomaticChoiceOutcome::RunningVersionUnknown;
  } else if (*choice.running_version < choice.best_version) {
    choice.outcome = AutomaticChoiceOutcome::Chosen;
    choice.chosen = best;
  } else {
    choice.outcome = AutomaticChoiceOutcome::NoneNewer;
  }
  return choice;
}

}  // namespace tessary
