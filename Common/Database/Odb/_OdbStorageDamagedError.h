// The open found a storage file that cannot be what the storage wrote (a
// reference or block out of range, a chain that does not close, a failed
// check of what the files hold); the text names the storage or file and
// what is wrong. The files are left as they are.
#pragma once

#include "_OdbException.h"

namespace Vexil::Odb {

class OdbStorageDamagedError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

}  // namespace Vexil::Odb
