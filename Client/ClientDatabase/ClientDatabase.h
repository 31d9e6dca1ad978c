// The profile database's class registry, for programs and tests that check
// what is registered: the 35 classes in registration order.
#pragma once

#include <cstddef>

namespace Vexil::Odb {
class OdbClassDescriptor;
}

constexpr std::size_t kClientDatabaseClassCount = 35;
const Vexil::Odb::OdbClassDescriptor* const* clientDatabaseClasses();
