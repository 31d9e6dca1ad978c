// A folder icon as the server sends it (a device bitmap and its AND mask,
// rows top-down) turned into an image with transparency.
#pragma once

#include <QImage>

#include "ControlClient.h"

namespace Systems {

// A null image when the bitmaps do not make an icon.
QImage wireIconImage(const Monitor::FolderEntry::Icon& icon);

}  // namespace Systems
