/*
 * Writes a table as delimited text into a file descriptor and clears up when that fails.
 * exportTable gets the descriptor, looks its path up and passes the descriptor on to
 * writeTableText, which rewinds the provider, writes the header rows and then pulls one row at a
 * time through lineOf and writeAll. A failed write comes back as false and a provider failure as
 * an exception; either way the descriptor is closed and the partial file unlinked.
 */
#include "TableTextExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLocale>
#include <cerrno>
#include <cstring>
#include <string>

#include "CsvQuote.h"
#include "ExportFile.h"
#include "TableOutputModel.h"
#include "Ui/Prompts.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

char listSeparator() { return QLocale().decimalPoint() == QLatin1String(",") ? ';' : ','; }

namespace {

bool writeAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // write may take fewer bytes than asked, so p and left advance by what was taken; a signal
    // before the first byte gives EINTR and the same call is repeated.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

template <class Cells>
std::string lineOf(const Cells& cells, char separator) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // A hidden cell still gives a field, quoted from an empty text, so the fields after it keep
    // their column.
    line += csvQuote(cells[i].fHidden ? std::string_view() : std::string_view(cells[i].fText));
    if (i + 1 < cells.size()) line += separator;
  }
  line += "\r\n";
  return line;
}

// The name behind a descriptor, to remove a partial export.
std::string pathOfDescriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return {};
  // readlink does not terminate the target, so its length comes from n. An empty result tells
  // exportTable that there is no path to unlink.
  return std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

bool writeTableText(TableReporterDataProvider& provider, int fd, char separator) {
  provider.reset();
  TableHeader header;
  provider.getHeader(header);
  for (std::size_t r = 0; r < header.rowCount(); ++r)
    if (!writeAll(fd, lineOf(header.row(r), separator))) return false;
  TableRow row;
  while (provider.nextRow(row)) {
    if (!writeAll(fd, lineOf(row, separator))) return false;
    // The next row starts clean: no font, picture or mark survives.
    for (TblCellValue& cell : row) cell.clear();
  }
  return true;
}

void exportTable(TableReporterDataProvider& provider, std::uintptr_t owner) {
  const int fd = createExportFile(owner, "csv");
  if (fd < 0) return;
  VTRACE(1, "Exporting, file handle = %d", fd);
  const std::string path = pathOfDescriptor(fd);
  bool written = false;
  try {
    written = writeTableText(provider, fd, listSeparator());
  } catch (...) {
    ::close(fd);
    if (!path.empty()) ::unlink(path.c_str());
    throw;
  }
  VTRACE(1, "Exporting done, closing file handle");
  // Some file systems report a failed write only at close, so its result counts as much as the
  // writes do.
  const bool closed = ::close(fd) == 0;
  if (written && closed) {
    VTRACE(1, "File closed successfully");
    return;
  }
  // A full disk must not pass for a finished export.
  const std::string reason = std::strerror(errno);
  VTRACE(1, "Export failed: %s", reason.c_str());
  if (!path.empty()) ::unlink(path.c_str());
  Ui::prompts().message("The table could not be written to " + path + ": " + reason, Ui::MessageKind::Error,
                        Ui::mbOK);
}
