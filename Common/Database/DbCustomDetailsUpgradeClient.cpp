// The client build keeps older detail values and descriptor lists as they
// are: the server converts them and the client fetches them again.
#ifndef VEXIL_SERVER_BUILD

#include "DbCustomDetails.h"

void AccountParams::postUpgrade(OdbObject*, std::uint32_t) {}

void AccountExtraParamDescrList::postUpgrade(OdbObject*, std::uint32_t) {}

#endif  // !VEXIL_SERVER_BUILD
