// A profile whose data cannot be opened because its page log was refused
// (damaged, or written by a newer program): the log-in says why and what
// can be done, and offers to set the profile aside, kept whole under another
// name, so that a new one is made from the server.
#pragma once

#include <string>

class MdiApp;

namespace ClientProgram {

// Shows `why` (which names the way out) with the offer. True when the user
// took it and the profile was set aside; false when declined or when the
// folder could not be moved (said too).
bool offerToSetDamagedProfileAside(MdiApp& app, const std::string& user, const std::string& why);

}  // namespace ClientProgram
