// Who holds an object checked out, for the notices that name the holder and
// the dialogs that wait for one to check in. A profile made by a log-in
// holds only the accounts it has met so far: a holder's account it lacks is
// fetched from the server once.
#pragma once

#include <string>

class InProjCheckoutable;

namespace AppLogic {

// Empty only when nobody holds the object or the holder's account cannot be
// had (off-line, or the server refused).
std::string holderName(InProjCheckoutable* object);

// Whether another account holds the object, asked of the server when this
// profile's copy says so: the copy may be older than the holder's check-in.
// Off-line the copy answers.
bool heldByAnother(InProjCheckoutable* object);

}  // namespace AppLogic
