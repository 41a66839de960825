// The CSV reader of the production record.
#include "operations/record_reading.h"

namespace tessary {

std::vector<RecordCells> ParseRecordText(std::string_view text) {
  std::vector<RecordCells> rows;
  RecordCells row;
  std::string cell;
  bool quoted = false;
  bool row_started = false;
  const auto end_row = [&] {
    if (row_started) {
      row.push_back(cell);
      rows.push_back(row);
    }
    row.clear();
    cell.clear();
    row_started = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        cell += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        quoted = true;
        row_started = true;
        break;
      case ',':
        row.push_back(cell);
        cell.clear();
        row_started = true;
        break;
      case '\r':
        // Part of a CR LF line end; a lone CR outside quotes is dropped too.
        break;
      case '\n':
        end_row();
        break;
      default:
        cell += c;
        row_started = true;
        break;
    }
  }
  end_row();
  return rows;
}

}  // namespace tessary
