// The base of the object database's exceptions: errors the user is told of.
#pragma once

#include "_exceptions.h"

namespace Vexil::Odb {

class OdbExceptionBase : public Exceptions::UserExceptionT<int> {
public:
  using Exceptions::UserExceptionT<int>::UserExceptionT;
};

}  // namespace Vexil::Odb
