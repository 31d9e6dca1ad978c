// The monitor's numbered messages: a built-in table that the [DLGMSG] section
// of "tolmmon.eng" replaces by position (the n-th key, whatever its name,
// gives message n). Entries the file lacks keep their built-in texts.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace Texts {
class LanguageFile;
}

namespace Monitor {

enum Message : int {
  msgCannotLogin = 0,
  msgConfirmStopServer = 1,
  msgConfirmStopForPort = 2,
  msgConfirmStopService = 3,
  msgCannotStopServer = 4,
  msgCannotStopService = 5,
  msgServerStopped = 6,
  msgConfirmDeleteBackupItem = 7,
  msgStarted = 8,
  msgStopped = 9,
  msgPaused = 10,
  msgWeeklyBackup = 11,
  msgDailyBackup = 12,
  msgPeriodicBackup = 13,
  msgAutoBackup = 14,
  msgIntegrityCheck = 15,
  msgStopBeforeRestore = 16,
  msgFileNameMissing = 17,
  msgCannotRunServer = 18,
  msgNotBackupFile = 19,
  msgBackupComplete = 20,
  msgBackupFailure = 21,
  msgConfirmDisableIntegrity = 22,
  msgPortOutOfRange = 23,
  kMessageCount = 24
};

// Built-in message n; "" outside the table.
const char* builtInMessage(int n);

// The message list read from a language file.
void loadMessages(const Texts::LanguageFile& file);
// Reads "tolmmon.eng" from the given path; a missing file empties the list.
void loadMessages(const std::string& path);
// Entry n of the list when it has one, else the built-in text.
std::string getMessage(int n);
// Message n with each "%s" filled from args in order ("%%" is a percent
// sign). A translated text whose conversions differ from the built-in text
// falls back to the built-in text; arguments are never read as formats.
std::string formatMessage(int n, std::initializer_list<std::string> args);

}  // namespace Monitor
