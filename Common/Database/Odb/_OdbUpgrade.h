// Converting objects of changed classes when a storage opens. Each changed
// class gets a plan: the slices that move each class level's bytes from the
// old layout to the new one (new bytes start zero), and the class levels
// whose upgrade and post-upgrade hooks run. The open converts every object
// of a changed class in one pass over the heap (moving it to a new block
// when its heap block size changes, its id staying bound), and afterwards,
// inside a transaction, runs the post-upgrade hooks and each converted
// object's afterUpgrade.
//
// Declaring an upgrade hook next to the class (it answers false when the
// object cannot be converted; the open then fails and nothing is kept):
//   static bool upgradeTask(OdbObject* object, const void* oldBody,
//                           std::uint32_t oldVersion, std::uint32_t oldSize, bool inPlace);
//   static OdbUpgradeHookRegistration taskUpgrade("Task", &upgradeTask);
// oldBody holds the object as it was (the object itself when inPlace);
// oldVersion and oldSize are the hook's class level's stored ones.
#pragma once

#include <cstdint>

namespace Vexil::Odb {

class OdbObject;
class OdbClassDescriptor;
class OdbStorageImp;
class OdbStorageClassTable;

using OdbObjectUpgradeHook = bool (*)(OdbObject* object, const void* oldBody, std::uint32_t oldVersion,
                                      std::uint32_t oldSize, bool inPlace);

class OdbUpgradeHookRegistration {
public:
  OdbUpgradeHookRegistration(const char* className, OdbObjectUpgradeHook hook);
  // The hook registered for the class's name, null when none.
  static OdbObjectUpgradeHook find(const OdbClassDescriptor* descriptor);
};

class OdbUpgrade {
public:
  // Fills the plan of every changed class of the table.
  static void buildPlans(OdbStorageClassTable& table);
  // Converts every object of a changed class (the plans must exist); the
  // number converted. Throws OdbExceptionBase naming the object when an
  // upgrade hook refuses one, and when the heap has no room for a moved
  // object.
  static std::uint32_t fixupObjects(OdbStorageImp& storage);
  // Storage event 1, then the post-upgrade hooks and afterUpgrade of every
  // converted object, classes in post-upgrade order. Runs inside the open's
  // transaction.
  static void postUpgradePass(OdbStorageImp& storage);
};

}  // namespace Vexil::Odb
