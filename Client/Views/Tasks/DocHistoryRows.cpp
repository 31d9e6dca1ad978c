/*
 * Turns a document's revisions into display rows and converts between row and revision numbers,
 * without any widget.
 */
#include "DocHistoryRows.h"

#include "ProjectModel.h"

#include "DbTaskDocument.h"
#include "TDateTime.h"
#include "Ui/DateFormat.h"

namespace DocHistory {

std::vector<Row> historyRows(const TaskDocument& document) {
  std::vector<Row> rows;
  const int count = int(document.revisionCount());
  // Signed, so that the countdown can end below 0; 3 revisions give versions 3, 2, 1.
  for (int i = count - 1; i >= 0; --i) {
    const DocRevision* revision = document.revision(std::uint32_t(i));
    Row row;
    row.version = std::to_string(i + 1);
    // A missing revision still gets its row, which keeps row positions in step with
    // revisionIndexOfRow.
    if (revision) {
      row.user = revision->author();
      row.date = dateText(revision->date());
      row.revisionId = revision->getId();
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

int revisionIndexOfRow(int revisionCount, int row) {
  if (row < 0 || row >= revisionCount) return -1;
  return revisionCount - 1 - row;
}

std::string dateText(const Vexil::DateTime::GDateTime& date) {
  const TDateTime value = TDateTime::fromGDateTime(date);
  // Tested before midnight, so 0.0 shows as a time, not a date.
  if (value.value() < 1.0) return Ui::formatDateTime("hh:nn", value.value());
  if (value.msOfDay() == 0) return Ui::formatDateTime("ddddd", value.value());
  return Ui::formatDateTime("ddddd hh:nn", value.value());
}

}  // namespace DocHistory
