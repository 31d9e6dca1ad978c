// A profile whose data cannot be opened because its page log was refused
// (damaged, or written by a newer program), whose folder holds something
// else, or whose data is not the member's: the log-in says why and what can
// be done, and offers to set the profile aside, kept whole under another
// name, so that a new one is made from the server.
#pragma once

#include <string>

#include "FolderAccess.h"

class MdiApp;
class ProfileFolders;

namespace ClientProgram {

// Shows `why` (which names the way out) with the offer. True when the user
// took it and the profile was set aside; false when declined or when the
// folder could not be moved (said too).
bool offerToSetDamagedProfileAside(MdiApp& app, const std::string& user, const std::string& why);

// A profile whose open failed for no damage the storage found: the first of
// its folders and files that this account may not use, or that is of the
// wrong kind (a file where its folder belongs, say). None when all are in
// order.
PathProblem profileFolderProblem(const ProfileFolders& folders, const std::string& user);

}  // namespace ClientProgram
