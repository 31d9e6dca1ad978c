/*
 * Joins a folder text with a typed file name into a backup path, and words the message shown when
 * a backup failed. backupNowPath trims the name first and takes its separator from the folder
 * text; no file is touched here.
 */
#include "BackupPaths.h"

namespace Systems {

char serverSeparator(const std::string& folder) {
  return folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? '\\' : '/';
}

std::string trimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::optional<std::string> backupNowPath(const std::string& folder, const std::string& name) {
  const std::string trimmed = trimBlanks(name);
  if (trimmed.empty()) return std::nullopt;
  const char sep = serverSeparator(folder);
  std::string path = folder;
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += sep;
  path += trimmed;
  const std::size_t base = trimmed.find_last_of("\\/");
  const std::size_t dot = trimmed.rfind('.');
  // A dot counts as an extension only after the last separator: "day.1/full" has its dot at 3 and
  // its separator at 5, so it gets ".tbk", while "full.bak" stays as typed.
  if (dot == std::string::npos || (base != std::string::npos && dot < base)) path += ".tbk";
  return path;
}

std::string backupFailureText(const std::string& failure, bool serverAnswered) {
  if (!serverAnswered) return failure + "\n\nThe server did not answer: the connection to it was lost.";
  return failure +
         "\n\nThe server answered that it made no backup: this server writes no backup archives. To keep a copy "
         "of its database, copy its data folder while the server is stopped.";
}

}  // namespace Systems
