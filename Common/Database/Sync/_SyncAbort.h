// The end of an operation that nobody reports: the user declined, or the
// client works off-line and the operation needs the server. Every handler
// rolls back and shows nothing.
#pragma once

#include "_exceptions.h"

class UserAbort : public Vexil::Exceptions::UserExceptionT<int> {
public:
  UserAbort() : UserExceptionT<int>("") {}
};

namespace Vexil::Sync {

// A request that needs the server while the client works off-line.
class WorkingOffline : public UserAbort {};

}  // namespace Vexil::Sync
