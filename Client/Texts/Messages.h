// The client's numbered messages: built-in texts that the [DLGMSG] section of
// the language file replaces by position (the n-th key, whatever its name,
// gives message n). Until loadMessages runs every lookup answers the
// built-in text. Formatting goes through the model's safe formatter: the
// arguments are never formats, and a translated text whose conversions differ
// from the built-in text's was dropped for the built-in one when it was loaded.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ModelHost.h"

namespace Texts {

class LanguageFile;

// Empties the message list and fills it from the file's [DLGMSG] section; a
// missing file or section leaves it empty (the built-in texts answer).
void loadMessages(const LanguageFile& file);
void loadMessages(const std::string& languageFilePath);
void clearMessages();

// Entry n of the message list when it has one, else built-in message n; ""
// for a number outside the table.
std::string getMessage(int n);
inline std::string msg(int n) { return getMessage(n); }
// Message n with its conversions filled from args in order.
std::string formatMessage(int n, std::initializer_list<std::string> args);

// The model's texts come from the same table: the client's model host is
// (or derives from) this one, which formatMessage relies on too.
class ClientMessageHost : public ModelHost {
public:
  std::string messageFormat(int index, const char* builtIn) const override;
};

// A plain message box (one OK button) for code without a window layer; the
// client frame installs the real one. Without one the text goes to the log.
using PlainMessageSink = std::function<void(std::string_view text)>;
void setPlainMessageSink(PlainMessageSink sink);
void showPlainMessage(std::string_view text);

}  // namespace Texts
