// Loading and saving dev.ini.
#include "app/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tessary {
namespace {

constexpr char kSystemOption[] = "SystemOption";
constexpr char kPrjInfo[] = "PrjInfo";
constexpr char kProduction[] = "Production";

// The stored form of a number: a space, then the signed decimal value. The
// space is kept in the file; reading an integer skips it.
std::string Number(std::int32_t value) { return " " + std::to_string(value); }

std::uint8_t Low8(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Serial number address and value: eight hexadecimal digits, as a project
// file has them; text that is not hexadecimal reads as 0.
std::uint32_t ReadHex(const ProfileFile& profile, std::string_view key) {
  const std::string text = profile.ReadString(kPrjInfo, key, "0", 16);
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  return end != text.c_str() && *end == '\0' ? static_cast<std::uint32_t>(value) : 0;
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

bool WriteSerialKeys(const Prj_Info_Struct& prj, ProfileFile& profile) {
  bool written = profile.WriteString(kPrjInfo, "SnEn", Number(prj.SnEn));
  written = profile.WriteString(kPrjInfo, "SnLen", Number(prj.SnLen)) && written;
  written = profile.WriteString(kPrjInfo, "SnEndian", Number(prj.SnEndian)) && written;
  written = profile.WriteString(kPrjInfo, "SnAddr", Hex32(prj.SnAddr)) && written;
  return profile.WriteString(kPrjInfo, "SnValue", Hex32(prj.SnValue)) && written;
}

}  // namespace

std::string DefaultFileFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string(".") : here.string();
}

void LoadSettings(AppContext& ctx, const ProfileFile& profile) {
  Dev_Inf_Struct& info = ctx.DeviceInfo;
  Prj_Info_Struct& prj = ctx.CurrentPrj;

  // A settings file that is a FIFO, a device or too large would hold the
  // start-up (or fill the memory); the program starts on its defaults and
  // says which file it passed over.
  if (profile.refused()) {
    ctx.log.LogStamped("settings file " + profile.load_error() +
                           ": the default settings are used and the file is left as it is",
                       LogColour::Error);
  }

  // Only a first start (no Language stored) follows FirstStartLanguage.
  info.Language = profile.ReadInt(kSystemOption, "Language", ctx.FirstStartLanguage);
  info.FilePath = profile.ReadString(kSystemOption, "FilePath", DefaultFileFolder(), 80);
  ctx.RamFile.FileName = profile.ReadString(kSystemOption, "File", "", 80);
  prj.RamStartAddr = static_cast<std::uint32_t>(profile.ReadInt(kPrjInfo, "RamStartAddr", 0));
  prj.OprIdCheck = Low8(profile.ReadInt(kPrjInfo, "IdCheck", 0));
  prj.OprErase = Low8(profile.ReadInt(kPrjInfo, "Erase", 1));
  prj.OprWrite = Low8(profile.ReadInt(kPrjInfo, "Write", 1));
  prj.OprVerify = Low8(profile.ReadInt(kPrjInfo, "Verify", 1));
  ctx.ChipDetectAutoSelect = profile.ReadInt(kPrjInfo, "AutoDetect", 1) != 0;
  prj.ChipName = profile.ReadString(kPrjInfo, "ChipName", "24C02", 60);
  info.DefaultMode = profile.ReadString(kPrjInfo, "defaultMode", "Plov", 10);
  LoadSerialSettings(prj, profile);
  LoadProductionSettings(ctx, profile);
  LoadRecordSetting(ctx, profile);

  info.SucCount = 0;
  info.FalCount = 0;
}

void SaveSettings(const AppContext& ctx, ProfileFile& profile) {
  const Dev_Inf_Struct& info = ctx.DeviceInfo;
  const Prj_Info_Struct& prj = ctx.CurrentPrj;

  // A failed write is not reported: the next run simply starts from what
  // the file still holds. A file refused when it was read (reported then)
  // is not written at all.
  profile.WriteString(kSystemOption, "Language", Number(info.Language));
  profile.WriteString(kSystemOption, "FilePath", info.FilePath);
  profile.WriteString(kSystemOption, "File", ctx.RamFile.FileName);
  profile.WriteString(kPrjInfo, "RamStartAddr",
                      Number(static_cast<std::int32_t>(prj.RamStartAddr)));
  profile.WriteString(kPrjInfo, "IdCheck", Number(prj.OprIdCheck));
  profile.WriteString(kPrjInfo, "Erase", Number(prj.OprErase));
  profile.WriteString(kPrjInfo, "Write", Number(prj.OprWrite));
  profile.WriteString(kPrjInfo, "Verify", Number(prj.OprVerify));
  profile.WriteString(kPrjInfo, "ChipName", prj.ChipName);
  profile.WriteString(kPrjInfo, "defaultMode", info.DefaultMode);
  profile.WriteString(kPrjInfo, "AutoDetect", ctx.ChipDetectAutoSelect ? "1" : "0");
  static_cast<void>(WriteSerialKeys(prj, profile));
  profile.WriteString(kProduction, "Bench", ctx.Bench);
  profile.WriteString(kProduction, "Record", ctx.RecordFile.string());
}

void LoadProductionSettings(AppContext& ctx, const ProfileFile& profile) {
  ctx.Bench = profile.ReadString(kProduction, "Bench", "", 80);
}

void LoadRecordSetting(AppContext& ctx, const ProfileFile& profile) {
  ctx.RecordFile = profile.ReadString(kProduction, "Record", "", 1024);
}

void LoadSerialSettings(Prj_Info_Struct& prj, const ProfileFile& profile) {
  prj.SnEn = Low8(profile.ReadInt(kPrjInfo, "SnEn", 0));
  prj.SnLen = Low8(profile.ReadInt(kPrjInfo, "SnLen", 4));
  prj.SnEndian = Low8(profile.ReadInt(kPrjInfo, "SnEndian", 0));
  prj.SnAddr = ReadHex(profile, "SnAddr");
  prj.SnValue = ReadHex(profile, "SnValue");
}

bool SaveSerialSettings(const AppContext& ctx) {
  ProfileFile profile(ctx.Paths.SettingsFile());
  if (profile.refused()) return false;
  return WriteSerialKeys(ctx.CurrentPrj, profile);
}

void NormaliseDefaultMode(Dev_Inf_Struct& info) {
  if (info.DefaultMode.size() < 4 || info.DefaultMode.size() > 8)
    info.DefaultMode = kFallbackDefaultMode;
}

}  // namespace tessary
