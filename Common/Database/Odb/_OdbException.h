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

}  // namespace Vexil::Odb
