// The target file of a text export: a save dialog for files of one extension
// (asking before an existing file is replaced), then the file created anew.
#pragma once

#include <cstdint>
#include <string_view>

// The open file descriptor for writing (the caller writes and closes it), or
// -1 when the dialog was cancelled or the file could not be created; both
// leave a trace line and raise nothing. value is only traced.
int createExportFile(std::uintptr_t value, std::string_view extension);
