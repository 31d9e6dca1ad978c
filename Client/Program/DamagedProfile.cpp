/*
 * Handles a profile that will not open: one function asks the user and has the application move
 * the profile away, the other looks for a cause on disk. They do not call each other; the text of
 * a problem found by the second can serve as the reason shown by the first. Filling a new profile
 * is left to the caller once the answer is true.
 */
#include "DamagedProfile.h"

#include "AppHost.h"
#include "MdiApp.h"
#include "ProfileFolders.h"

namespace ClientProgram {

bool offerToSetDamagedProfileAside(MdiApp& app, const std::string& user, const std::string& why) {
  app.log("Login: the profile of \"%s\" cannot be opened: %s", user.c_str(), why.c_str());
  AppLogic::AppHost& host = AppLogic::AppHost::current();
  const std::string offer = why + "\n\nSet the profile of \"" + user +
                            "\" aside and make it anew from the server? The profile is kept under another name; "
                            "nothing is deleted.";
  // Any answer but Yes counts as declining, and nothing has been touched by then.
  if (host.message(-1, offer, AppLogic::BoxKind::Error, AppLogic::btYes | AppLogic::btNo) != AppLogic::Answer::Yes) {
    app.log("Login: the damaged profile of \"%s\" stays as it is.", user.c_str());
    return false;
  }
  const std::string where = app.setProfileAside(user);
  if (where.empty()) {
    app.log("Login: the profile of \"%s\" could not be set aside.", user.c_str());
    host.message(-1, "The profile of \"" + user + "\" could not be set aside; nothing was changed.",
                 AppLogic::BoxKind::Error, AppLogic::btOk);
    return false;
  }
  app.log("Login: the profile of \"%s\" was set aside as %s; a new one is made from the server.", user.c_str(),
          where.c_str());
  return true;
}

PathProblem profileFolderProblem(const ProfileFolders& folders, const std::string& user) {
  // One trailing slash is dropped so that joined paths and messages read well: "/d/p/" becomes
  // "/d/p", then "/d/p/LOGS".
  std::string folder = folders.profileFolderOf(user);
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  const std::string data = folders.databasePathOf(user);
  return firstPathProblem({{folder, PathKind::Folder},
                           {folder + "/LOGS", PathKind::Folder},
                           {data + ".odb", PathKind::File},
                           {data + ".gim", PathKind::File},
                           {data + ".lim", PathKind::File},
                           {folder + "/LOGS/CURRENT.LOG", PathKind::File}});
}

}  // namespace ClientProgram
