// What the data model needs of the program it runs in: the logged-in
// account, the user's name, the database root and the data storage, and the
// texts of built-in messages (which a language file may replace). The client
// frame and the server install their own host; tests install fakes. Without
// a host the model answers as a program with nobody logged in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace Vexil::Odb {
class OdbObject;
class OdbStorage;
}  // namespace Vexil::Odb

class ModelHost {
public:
  virtual ~ModelHost() = default;

  // The logged-in account's object id, 0 when none (always 0 on the server).
  virtual std::uint32_t currentAccountId() const { return 0; }
  // The user name of the current user profile.
  virtual std::string userName() const { return {}; }
  // Stores the account id in the current user profile.
  virtual void setProfileAccountId(std::uint32_t) {}
  virtual Vexil::Odb::OdbObject* databaseRoot() const { return nullptr; }
  virtual Vexil::Odb::OdbStorage* dataStorage() const { return nullptr; }
  // The format of built-in message `index`: the language file's text when
  // it has one, else `builtIn`.
  virtual std::string messageFormat(int, const char* builtIn) const { return builtIn; }

  // The installed host (a default one when none was installed).
  static ModelHost& current();
  // Installs a host; null goes back to the default. The caller keeps it.
  static void install(ModelHost* host);
};

// Message `index` with its "%s" conversions filled from `args` in order. The
// arguments are never read as formats; a translated format whose
// conversions differ from the built-in text's is dropped for the built-in.
std::string formatModelMessage(int index, const char* builtIn, std::initializer_list<std::string> args);

// The name a log line gives the user acting here: the logged-in account's
// user ID when `storage` holds the account (as a check-out names its
// holder), else the profile's user name.
std::string actingUserName(Vexil::Odb::OdbStorage* storage);
