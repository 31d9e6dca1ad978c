// Mouse cursor shapes the controls ask for.
#pragma once

namespace Ui {

enum class Cursor { Arrow, IBeam, SizeWE, SizeNS, SizeAll, SizeNWSE, SizeNESW, Hand, Wait, Drag };

}  // namespace Ui
