// Where each user's profile database lives: profiles/<folder>/main below the
// client's data folder. The folder name is derived from the login by an
// encoding that always gives one plain path component, so no login (typed
// in the login box or sent by a server) can name a place outside
// profiles/; the login itself is kept as typed in the option database.
#pragma once

#include <string>
#include <string_view>

class ProfileFolders {
public:
  // dataFolder: the client's data folder, which holds "profiles".
  explicit ProfileFolders(std::string dataFolder);

  // <data>/profiles/ (with the trailing separator).
  std::string profilesFolder() const;
  // <data>/profiles/<folder name>/ (with the trailing separator).
  std::string profileFolderOf(std::string_view login) const;
  // The profile database's path (without extension): the folder plus "main".
  std::string databasePathOf(std::string_view login) const;

  // Creates profiles/ and the user's folder, each mode 0700, when missing.
  // Throws Vexil::Exceptions::VexilLibException "Cannot create directory "
  // plus the path and the system's reason.
  void createProfileFolder(std::string_view login) const;
  // Deletes the user's folder with everything in it. Symbolic links are
  // removed as links, never followed; the folder itself must be a real
  // folder directly inside profiles/. False when it was not there or could
  // not be removed completely.
  bool removeProfileFolder(std::string_view login) const;
  // Moves the user's folder, whole, to <data>/profiles set aside/ under its
  // folder name (with ".2", ".3", ... when taken): nothing is deleted, and a
  // new profile of the login starts empty. A file in the folder's place goes
  // the same way. The new path; empty when the folder was not there or
  // could not be moved.
  std::string setProfileFolderAside(std::string_view login) const;

  // The folder name of a login: bytes other than '/', '\', '%', NUL and
  // control characters stay, those are written %XX; a leading '.' is
  // written %2E (so "." and ".." never appear); the empty login is "%".
  // Names longer than kMaxFolderName keep their first part and end in "%#"
  // and a hash of the whole login. Different logins give different names
  // (case is kept: "bob" and "Bob" are two folders).
  static std::string folderNameOf(std::string_view login);
  static constexpr std::size_t kMaxFolderName = 200;

private:
  std::string fDataFolder;
};
