// The base of the object database's exceptions: errors the user is told of.
#pragma once

#include "_exceptions.h"

namespace Vexil::Odb {

class OdbExceptionBase : public Exceptions::UserExceptionT<int> {
public:
  using Exceptions::UserExceptionT<int>::UserExceptionT;
};

// The open refused the storage's page log (a damaged header, a newer
// program's log, another page size) and kept it as it is; the text names
// the log and the way out.
class OdbLogRefusedError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

// The open found a storage file that cannot be what the storage wrote (a
// reference or block out of range, a chain that does not close); the text
// names the file and what is wrong. The files are left as they are.
class OdbStorageDamagedError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

}  // namespace Vexil::Odb
