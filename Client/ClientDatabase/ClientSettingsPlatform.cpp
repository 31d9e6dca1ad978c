/*
 * Supplies default window bounds and label font, from an installed platform or else a fixed one.
 */
#include "ClientSettingsPlatform.h"

namespace {
const ClientSettingsPlatform* gPlatform = nullptr;
}

FormBounds ClientSettingsPlatform::mainWindowBounds() const {
  FormBounds bounds;
  bounds.height = 600;
  bounds.width = 800;
  return bounds;
}

FontDescription ClientSettingsPlatform::defaultLabelFont() const { return FontDescription{"Sans Serif", -11, 0}; }

const ClientSettingsPlatform& ClientSettingsPlatform::current() {
  static const ClientSettingsPlatform fixed;
  return gPlatform ? *gPlatform : fixed;
}

// Just the pointer is kept, so the platform must outlive its installation.
void ClientSettingsPlatform::install(const ClientSettingsPlatform* platform) { gPlatform = platform; }
