// File-dialog filters as the programs write them, "Project Files|*.tpj|All
// Files|*.*" (description and patterns in pairs, patterns separated by ';'),
// and as Qt's dialogs take them, "Project Files (*.tpj);;All Files (*.*)".
// Pure functions, no Qt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Ui {

struct FileFilterEntry {
  std::string description;
  std::vector<std::string> patterns;
  friend bool operator==(const FileFilterEntry&, const FileFilterEntry&) = default;
};

// A trailing description without patterns is dropped; blanks around
// patterns are trimmed.
std::vector<FileFilterEntry> parseFileFilter(std::string_view filter);
std::string toQtFileFilter(std::string_view filter);
// The inverse of toQtFileFilter.
std::string fromQtFileFilter(std::string_view qtFilter);
// Qt's text of entry index (0-based) of filter, to preselect it; empty when
// out of range.
std::string qtFilterEntry(std::string_view filter, int index);

// Appends "." + defaultExt to a path whose file name has no extension (a
// leading dot, as in ".profile", is not one); a leading dot of defaultExt is
// ignored, and an empty one changes nothing.
std::string applyDefaultExtension(std::string_view path, std::string_view defaultExt);

}  // namespace Ui
