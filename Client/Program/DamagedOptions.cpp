/*
 * Opens the application object on the settings database and, when the open fails for a reason that
 * moving files away can cure, asks, moves them and opens once more. The first try sorts failures
 * by exception type: a data folder error ends the start, the two storage errors lead to the offer,
 * and other library errors are judged by the state of the paths on disk. The second try makes no
 * further offer, so the user is asked at most once per start.
 */
#include "DamagedOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "DataFolder.h"
#include "FolderAccess.h"
#include "MdiApp.h"
#include "_OdbException.h"
#include "_OdbStorageDamagedError.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace ClientProgram {

namespace {

constexpr const char* kSetAside = "settings set aside";

// lstat does not follow links, so a dangling symbolic link counts as present and is moved as the
// link itself, as rename does.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string setOptionDatabaseAside(const std::string& dataFolder) {
  const std::string base = MdiApp::kOptionDatabaseName;
  std::vector<std::string> names;
  // Missing names are left out beforehand, because a rename of one would fail and undo the whole
  // move.
  for (const std::string& name : {base + ".odb", base + ".gim", base + ".lim", std::string("LOGS"),
                                  std::string("BLOBS"), std::string("BKTEMP")})
    if (exists(dataFolder + "/" + name)) names.push_back(name);
  std::string to;
  // mkdir tests and claims the name in one step, so a folder kept from an earlier time is never
  // reused. n = 1 tries "settings set aside", n = 2 "settings set aside.2", and so on to ".999".
  // An error other than EEXIST ends the search, since another number would not cure it.
  for (int n = 1; n < 1000 && to.empty(); ++n) {
    const std::string candidate = dataFolder + "/" + kSetAside + (n == 1 ? std::string() : "." + std::to_string(n));
    if (::mkdir(candidate.c_str(), 0700) == 0) to = candidate;
    else if (errno != EEXIST) break;
  }
  if (to.empty()) {
    VTRACE(1, "The settings could not be set aside: no folder for them (%s)", std::strerror(errno));
    return {};
  }
  // When item i fails, the loop below walks back over those already moved: a failure at i = 2
  // returns items 1 and 0. Only then is the new folder empty, which rmdir requires.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (::rename((dataFolder + "/" + names[i]).c_str(), (to + "/" + names[i]).c_str()) == 0) continue;
    VTRACE(1, "The settings could not be set aside: %s: %s", names[i].c_str(), std::strerror(errno));
    // Half a database in each place would be worse than the damage.
    while (i-- > 0) ::rename((to + "/" + names[i]).c_str(), (dataFolder + "/" + names[i]).c_str());
    ::rmdir(to.c_str());
    return {};
  }
  VTRACE(1, "The settings were set aside in %s", to.c_str());
  return to;
}

namespace {

// The option database's files and folders, as its storage keeps them in the
// data folder.
std::vector<std::pair<std::string, PathKind>> optionDatabasePaths(const std::string& dataFolder) {
  // The order matters, as the first problem found is the one told: a fault of the data folder
  // itself comes before those of the files in it.
  const std::string base = dataFolder + "/" + MdiApp::kOptionDatabaseName;
  return {{dataFolder, PathKind::Folder},       {dataFolder + "/LOGS", PathKind::Folder},
          {base + ".odb", PathKind::File},      {base + ".gim", PathKind::File},
          {base + ".lim", PathKind::File},      {dataFolder + "/LOGS/CURRENT.LOG", PathKind::File}};
}

constexpr const char* kSettingsFailed = "The program's settings cannot be opened: ";

// Why the program cannot start, told; no application object.
std::unique_ptr<MdiApp> endTold(const OptionStartPrompts& prompts, const std::string& what, const std::string& why) {
  VTRACE(1, "Start: %s%s", what.c_str(), why.c_str());
  prompts.tell(what + why + "\n\nThe program ends now.");
  return nullptr;
}

}  // namespace

std::unique_ptr<MdiApp> openMdiAppOfferingAside(const std::string& dataFolder, const OptionStartPrompts& prompts) {
  std::string why;
  try {
    return std::make_unique<MdiApp>(dataFolder);
  } catch (const DataFolderError& unusable) {
    return endTold(prompts, "The users' profiles cannot be kept: ", unusable.what());
  } catch (const Vexil::Odb::OdbLogRefusedError& refused) {
    why = refused.what();
  } catch (const Vexil::Odb::OdbStorageDamagedError& damaged) {
    why = damaged.what();
  } catch (const Vexil::Exceptions::ExceptionBase& failed) {
    // A file or folder of the wrong kind goes aside with the rest; files
    // this account may not use, or a disk that fails, stay a problem
    // whatever is set aside: what to do is said instead.
    const PathProblem problem = firstPathProblem(optionDatabasePaths(dataFolder));
    // An access problem is told with its own advice; with no path problem found, the exception's
    // text is all there is to tell. Only a wrong kind goes on to the offer.
    if (problem.kind != PathProblem::Kind::WrongKind)
      return endTold(prompts, kSettingsFailed, problem ? problem.text : failed.what());
    why = problem.text;
  }
  VTRACE(1, "Start: the settings database cannot be opened: %s", why.c_str());
  const std::string offer = why +
                            "\n\nSet the program's settings aside and start with new settings, as on a first start? "
                            "The settings are kept in the folder \"" + kSetAside +
                            "\" of the data folder; nothing is deleted, and the profiles stay as they are.";
  if (!prompts.offer(offer)) {
    VTRACE(1, "Start: the damaged settings stay as they are; the program ends.");
    return nullptr;
  }
  const std::string where = setOptionDatabaseAside(dataFolder);
  if (where.empty()) {
    prompts.tell("The program's settings could not be set aside; nothing was changed. The program ends now.");
    return nullptr;
  }
  // The database files are out of the way now. If this open fails too, the message names the
  // folder that holds the old settings, so that the user can find them.
  try {
    return std::make_unique<MdiApp>(dataFolder);
  } catch (const Vexil::Exceptions::ExceptionBase& again) {
    return endTold(prompts, kSettingsFailed,
                   std::string(again.what()) + " (the old settings are kept in " + where + ")");
  }
}

}  // namespace ClientProgram
