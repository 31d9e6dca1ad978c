// Paths of backups on the server machine: the folder text comes from the
// server, so its own separator joins it with the file name.
#pragma once

#include <optional>
#include <string>

namespace Systems {

// '\' when the folder text uses it (and no '/'), else '/'.
char serverSeparator(const std::string& folder);

// The immediate backup's file: the trimmed name after the folder (joined
// unless the folder ends in a separator), ".tbk" added when the name has no
// extension. Nothing when the trimmed name is empty.
std::optional<std::string> backupNowPath(const std::string& folder, const std::string& name);

// Trims blanks at both ends.
std::string trimBlanks(const std::string& text);

// What the monitor says of an immediate backup that failed, after the
// failure message: what the server answered (no program of the system
// writes backup archives, so it refuses every one), or that it gave no
// answer.
std::string backupFailureText(const std::string& failure, bool serverAnswered);

}  // namespace Systems
