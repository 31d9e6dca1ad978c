// Export of a table as delimited text: the header rows, then every row, each
// field quoted, the locale's list separator between fields, CR LF after every
// line.
#pragma once

#include <cstdint>
#include <string>

class TableReporterDataProvider;

// The list separator of the user's locale: ';' where the decimal point is a
// comma (so numbers keep theirs), else ','.
char listSeparator();

// Writes the whole table to fd from the provider's first row on. False when a
// write failed (nothing further is written then). Provider exceptions pass.
bool writeTableText(TableReporterDataProvider& provider, int fd, char separator);

// Asks for a ".csv" file (owner only traced) and writes the table into it. A
// cancelled dialog writes nothing. A failed write removes the partial file
// and tells the user; a provider exception also removes it and passes on.
void exportTable(TableReporterDataProvider& provider, std::uintptr_t owner);
