// Reading and writing the [Window] section of dev.ini.
#include "app/operator_preferences.h"

#include <array>
#include <charconv>

namespace tessary {
namespace {

// Converts OperatorPreferences to and from the [Window] section of the profile. Flags are stored
// as "1"/"0" and the folder as plain text. The window frame is stored as "x,y,width,height" plus a
// separate Maximised flag. Loading goes through ParsePlacement's strict check, so a malformed
// entry yields no placement.
constexpr int kSmallestSide = 100;
constexpr std::size_t kTextBuffer = 512;

}  // namespace

std::string PlacementText(const WindowPlacement& placement) {
  return std::to_string(placement.x) + "," + std::to_string(placement.y) + "," +
         std::to_string(placement.width) + "," + std::to_string(placement.height);
}

// Needs exactly four integers joined by single commas, with nothing else anywhere; from_chars
// takes no spaces or '+', but allows negative x and y. For example, "10,-5,800,600" parses, while
// "10,20,800" fails at the missing comma and "10,20,800,600 " fails on its trailing space.
std::optional<WindowPlacement> ParsePlacement(std::string_view text, bool maximised) {
  std::array<int, 4> numbers{};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      if (at == end || *at != ',') return std::nullopt;
      ++at;
    }
    const auto [next, error] = std::from_chars(at, end, numbers[i]);
    if (error != std::errc()) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  // A width or height of 99 is rejected, and the whole placement with it.
  if (numbers[2] < kSmallestSide || numbers[3] < kSmallestSide) return std::nullopt;
  return WindowPlacement{numbers[0], numbers[1], numbers[2], numbers[3], maximised};
}

void LoadOperatorPreferences(OperatorPreferences& preferences, const ProfileFile& profile) {
  // Any nonzero stored number counts as true.
  preferences.AskBeforeChanges = profile.ReadInt(kPreferencesSection, "AskBeforeChanges", 1) != 0;
  preferences.BackupBeforeWrite =
      profile.ReadInt(kPreferencesSection, "BackupBeforeWrite", 0) != 0;
  preferences.BackupFolder = profile.ReadString(kPreferencesSection, "BackupFolder", "", kTextBuffer);
  preferences.Placement =
      ParsePlacement(profile.ReadString(kPreferencesSection, "Placement", "", kTextBuffer),
                     profile.ReadInt(kPreferencesSection, "Maximised", 0) != 0);
}

void SaveOperatorPreferences(const OperatorPreferences& preferences, ProfileFile& profile) {
  profile.WriteString(kPreferencesSection, "AskBeforeChanges",
                      preferences.AskBeforeChanges ? "1" : "0");
  profile.WriteString(kPreferencesSection, "BackupBeforeWrite",
                      preferences.BackupBeforeWrite ? "1" : "0");
  profile.WriteString(kPreferencesSection, "BackupFolder", preferences.BackupFolder);
  // Without a placement, any Placement and Maximised keys already in the file are left unchanged.
  if (preferences.Placement) {
    profile.WriteString(kPreferencesSection, "Placement", PlacementText(*preferences.Placement));
    profile.WriteString(kPreferencesSection, "Maximised",
                        preferences.Placement->maximised ? "1" : "0");
  }
}

}  // namespace tessary
