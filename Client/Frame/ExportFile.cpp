/*
 * Turns the path chosen in a save dialog into an open descriptor, telling a cancelled dialog from
 * a failed open only in the trace.
 */
#include "ExportFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Ui/Prompts.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

int createExportFile(std::uintptr_t value, std::string_view extension) {
  const std::string ext(extension);
  VTRACE(1, "createExportFile(%llX, %s)", static_cast<unsigned long long>(value), ext.c_str());
  Ui::FileDialogOptions options;
  options.defaultExt = ext;
  options.filter = ext + " files |*." + ext;
  options.overwritePrompt = true;
  const std::optional<std::string> path = Ui::prompts().saveFile(options);
  if (!path) {
    VTRACE(1, "error = %d", 0);
    return -1;
  }
  // Empties an existing file, gives a new one access for its owner only, and keeps the descriptor
  // from programs started later.
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) VTRACE(1, "can't create export file, %s", std::strerror(errno));
  return fd;
}
