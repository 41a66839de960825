// Chip detection by the code the programmer reads.
#include "catalogue/chip_detection.h"

#include <cstdio>

#include "catalogue/catalogue_statements.h"
#include "catalogue/chip_parameters.h"
#include "catalogue/chip_search.h"

namespace tessary {
namespace {

// Keeps the low 24 bits of a code. The top byte is not part of the six catalogue digits;
// Is24SeriesCode reads it instead.
constexpr std::uint32_t kCatalogueCodeMask = 0x00FFFFFF;

// Sets the quiet tag for the chip name step that follows a detection.
DetectionOutcome ChipChosen(ChipFrameState& frame, DetectionOutcome outcome) {
  // Detection outcomes go back through here, so both chosen paths set the same tag before the name
  // step runs.
  frame.ChipNameTag = 2;
  return outcome;
}

// A 24-series EEPROM: the type's first manufacturer and its smallest chip,
// as the best guess until the operator names the chip.
DetectionOutcome Narrow24Series(const ChipFrameParts& parts) {
  ChipFrameState& frame = parts.frame;
  ChipDatabase& db = parts.database;
  // The 24 EEPROM type must be in the frame's type box; otherwise nothing else is changed.
  if (!frame.cmbChipType.SelectExact(kType24Eeprom)) return DetectionOutcome::NotInFrame;
  // The manufacturer box is filled from this query, and its first entry is picked.
  db.RunQuery(statements::kManufacturersOfType, {kType24Eeprom});
  FillBox(db, frame.cmbDownChipManuf, "ManufName");
  frame.cmbDownChipManuf.Select(0);
  // The names query is keyed by the type and manufacturer texts the boxes now show. It replaces
  // the shared result, and its first row is selected.
  db.RunQuery(statements::kChipNamesByCapacity,
              {frame.cmbChipType.text, frame.cmbDownChipManuf.text});
  FillBox(db, frame.cmbDownChipName, "ChipName");
  frame.cmbDownChipName.Select(0);
  return ChipChosen(frame, DetectionOutcome::Series24);
}

}  // namespace

// Formats the low 24 bits as six upper-case hex digits, for example 0x00EF4018 gives "EF4018".
// Eight chars hold six digits and the terminator.
std::string ChipIdDigits(std::uint32_t code) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06X", static_cast<unsigned>(code & kCatalogueCodeMask));
  return digits;
}

// Only the top byte decides. Any code from 0x24000000 to 0x24FFFFFF counts as 24-series.
bool Is24SeriesCode(std::uint32_t code) { return (code >> 24) == 0x24; }

// The shared query is left holding every chip with the ID, and ResultRows copies them without
// moving the current record for good.
std::vector<ChipListRow> CatalogueMatches(ChipDatabase& db, std::uint32_t code) {
  db.RunQuery(statements::kChipsById, {ChipIdDigits(code)});
  return ResultRows(db);
}

DetectionOutcome MatchChipCode(const ChipFrameParts& parts, ChipSearchState& search,
                               std::uint32_t code, bool auto_select) {
  // A 24-series code skips the ID lookup and the unknown-code log entirely.
  if (Is24SeriesCode(code)) return Narrow24Series(parts);

  ChipFrameState& frame = parts.frame;
  ChipDatabase& db = parts.database;
  const std::string digits = ChipIdDigits(code);
  // The query's first row becomes current, and the type, manufacturer and name below are read from
  // it.
  const auto matches = static_cast<std::uint16_t>(db.RunQuery(statements::kChipsById, {digits}));
  if (matches == 0) {
    parts.log.LogStamped(parts.texts.LogChipDetectUnknown + digits, LogColour::Note);
    return DetectionOutcome::Unknown;
  }

  const std::string type = db.FieldAsText("ChipType");
  frame.sbChipDetectEnabled = DetectionSupported(type);
  const std::string manufacturer = db.FieldAsText("ManufName");
  const std::string name = db.FieldAsText("ChipName");
  // The frame's type box must hold the matched type. If it does not, the boxes below stay
  // untouched.
  if (!frame.cmbChipType.SelectExact(type)) return DetectionOutcome::NotInFrame;

  // With several matches and auto_select off, the operator picks from the grid. With auto_select
  // on, the first row's chip is taken.
  if (matches >= 2 && !auto_select) {
    // The shared query still holds every chip with this code.
    ShowChipFindOverQuery(db, search, parts.panel);
    return DetectionOutcome::ChoiceOffered;
  }

  // FindChipInFrame runs further queries, so the shared result no longer holds the ID matches
  // after this.
  if (!FindChipInFrame(db, frame, manufacturer, name)) return DetectionOutcome::NotInFrame;
  return ChipChosen(frame, DetectionOutcome::Identified);
}

// Only Series24 and Identified log here. Unknown already logged in MatchChipCode, and the other
// outcomes stay silent.
void LogDetectedChip(const ChipFrameParts& parts, DetectionOutcome outcome) {
  switch (outcome) {
    case DetectionOutcome::Series24:
      parts.log.LogStamped(parts.texts.Log24SeriesDetected, LogColour::Note);
      return;
    case DetectionOutcome::Identified:
      // The capacity comes from parts.chip.ChipSize, not from the catalogue row, so it shows
      // whatever size that record holds when this is called.
      parts.log.LogStamped(parts.texts.LogChipDetect + parts.frame.cmbDownChipName.text + " " +
                               parts.texts.LogChipDetectCapcity + CapacityText(parts.chip.ChipSize),
                           LogColour::Success);
      return;
    case DetectionOutcome::Offline:
    case DetectionOutcome::NoAnswer:
    case DetectionOutcome::Unknown:
    case DetectionOutcome::NotInFrame:
    case DetectionOutcome::ChoiceOffered:
      return;
  }
}

}  // namespace tessary
