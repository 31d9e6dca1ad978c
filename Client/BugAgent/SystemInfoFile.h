// "system.nfo" of a crash report: the program, the system's version, folders,
// processor, disks and memory, in the sections and keys that support staff
// know, with this system's values ("n/a" where it has no counterpart).
#pragma once

#include <string>

// Writes the file at iniPath key by key; the exedrive keys describe the disk
// of the file's folder, the sysdrive keys that of the root folder.
void writeSystemInfoFile(const std::string& iniPath);
