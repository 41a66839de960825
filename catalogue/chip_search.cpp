// The chip search window's behaviour.
#include "catalogue/chip_search.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "catalogue/catalogue_statements.h"
#include "catalogue/chip_parameters.h"

namespace tessary {
namespace {

// A non-throwing form of ColumnIndex's case-insensitive match. It lets ResultRows skip columns a
// query does not return.
bool HasColumn(const ChipDatabase& db, std::string_view column) {
  const auto same = [column](const std::string& name) {
    return std::equal(name.begin(), name.end(), column.begin(), column.end(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) ==
             std::tolower(static_cast<unsigned char>(b));
    });
  };
  const std::vector<std::string>& names = db.ColumnNames();
  return std::any_of(names.begin(), names.end(), same);
}

// The opener is recorded before the window becomes visible, and the panel is told the main
// window's state changed.
void ShowWindow(ChipSearchState& search, OperatorPanel& panel, ChipFindOpener opener) {
  search.Tag = opener;
  search.Visible = true;
  panel.MainWindowStateChanged();
}

}  // namespace

// Copies the held result into grid rows by visiting each row with MoveTo, then puts the current
// record back where it was.
std::vector<ChipListRow> ResultRows(ChipDatabase& db) {
  std::vector<ChipListRow> rows;
  const int count = db.RecordCount();
  // Return early on an empty result, since MoveTo(0) would throw.
  if (count == 0) return rows;
  const std::size_t was_at = db.CurrentIndex();
  // Columns are looked up once; a missing column leaves that field empty or zero in every row.
  const bool has_name = HasColumn(db, "ChipName");
  const bool has_note = HasColumn(db, "Note");
  const bool has_manufacturer = HasColumn(db, "ManufName");
  const bool has_type = HasColumn(db, "ChipType");
  const bool has_capacity = HasColumn(db, "Capacity");
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    db.MoveTo(static_cast<std::size_t>(i));
    ChipListRow& row = rows.emplace_back();
    if (has_name) row.ChipName = db.FieldAsText("ChipName");
    if (has_note) row.Note = db.FieldAsText("Note");
    if (has_manufacturer) row.ManufName = db.FieldAsText("ManufName");
    if (has_type) row.ChipType = db.FieldAsText("ChipType");
    // The value goes through FieldAsInteger and back to unsigned. A stored 4294967295 becomes -1
    // in ToInt32 and 4294967295 again here.
    if (has_capacity) row.Capacity = static_cast<std::uint32_t>(db.FieldAsInteger("Capacity"));
  }
  // was_at can equal count when NextRecord had moved past the last row. After the loop stands on
  // the last row, one NextRecord reaches that end position again.
  if (was_at < static_cast<std::size_t>(count)) {
    db.MoveTo(was_at);
  } else {
    db.NextRecord();  // from the last record to the end, where it stood
  }
  return rows;
}

// Refills the manufacturer box for the type shown, then the name box for that type and
// manufacturer. Returns false if either exact text is missing, leaving the boxes refilled.
bool FindChipInFrame(ChipDatabase& db, ChipFrameState& frame, std::string_view manufacturer,
                     std::string_view name) {
  db.RunQuery(statements::kManufacturersOfType, {frame.cmbChipType.text});
  FillBox(db, frame.cmbDownChipManuf, "ManufName");
  if (!frame.cmbDownChipManuf.SelectExact(manufacturer)) return false;
  db.RunQuery(statements::kChipNamesByCapacityAfterMatch,
              {frame.cmbChipType.text, frame.cmbDownChipManuf.text});
  FillBox(db, frame.cmbDownChipName, "ChipName");
  return frame.cmbDownChipName.SelectExact(name);
}

// Shows whatever result the database holds at the call. CurrentRow is the first row, or -1 when
// the result is empty.
void ShowChipFindOverQuery(ChipDatabase& db, ChipSearchState& search, OperatorPanel& panel) {
  search.Rows = ResultRows(db);
  search.CurrentRow = search.Rows.empty() ? -1 : 0;
  ShowWindow(search, panel, ChipFindOpener::SelectionFrame);
}

// The rows and the current row are left as they were; only the opener and visibility change.
void ShowChipFindFromProject(ChipSearchState& search, OperatorPanel& panel) {
  ShowWindow(search, panel, ChipFindOpener::ProjectWindow);
}

void SearchChips(ChipDatabase& db, ChipSearchState& search, const ChipTypeAvailability& available,
                 OperatorPanel& panel) {
  // With empty search text nothing changes: rows, count text and window state stay as before.
  if (search.SearchText.empty()) return;

  std::vector<std::string> types;
  // kAvailabilityTypeNames and available are indexed together, so only types marked available
  // reach the search.
  for (std::size_t i = 0; i < kAvailabilityTypeNames.size(); ++i) {
    if (available[i]) types.emplace_back(kAvailabilityTypeNames[i]);
  }
  const statements::BoundStatement statement = statements::ChipSearch(search.SearchText, types);
  const int count = db.RunQuery(statement.sql, statement.values);
  search.ResultText = search.ResultPrefix + std::to_string(count) + search.ResultSuffix;

  // The capacity text goes into the held result only: the grid shows it,
  // and the catalogue file keeps its own Note untouched.
  for (int i = 0; i < count; ++i) {
    // Each row's Note is replaced by the capacity text in the held result only, before ResultRows
    // copies the rows.
    db.MoveTo(static_cast<std::size_t>(i));
    db.SetField("Note", CapacityText(static_cast<std::uint32_t>(db.FieldAsInteger("Capacity"))));
  }
  // Back to the first row before copying, so after ResultRows the current record is row 0.
  if (count > 0) db.MoveTo(0);
  search.Rows = ResultRows(db);
  search.CurrentRow = search.Rows.empty() ? -1 : 0;
  panel.MainWindowStateChanged();
}

SearchPick PickSearchRow(ChipDatabase& db, ChipSearchState& search, ChipFrameState& frame) {
  // No highlighted row, or one outside the rows, picks nothing and leaves the window as it is.
  if (search.CurrentRow < 0 || search.CurrentRow >= static_cast<int>(search.Rows.size())) {
    return SearchPick::Nothing;
  }
  const ChipListRow row = search.Rows[static_cast<std::size_t>(search.CurrentRow)];
  // Opened from the project window, a pick returns Nothing and the window stays visible.
  if (search.Tag != ChipFindOpener::SelectionFrame) return SearchPick::Nothing;  // stays open

  // The window is hidden before the frame changes, so a failed selection still returns Closed with
  // the window shut.
  search.Visible = false;
  if (!frame.cmbChipType.SelectExact(row.ChipType) ||
      !FindChipInFrame(db, frame, row.ManufName, row.ChipName)) {
    return SearchPick::Closed;
  }
  // A pick is the operator's own choice: logged in the main window, quiet
  // while the project window borrows the frame.
  frame.ChipNameTag = frame.HostedInMainWindow ? 0 : 1;
  return SearchPick::ChipInFrame;
}

}  // namespace tessary
