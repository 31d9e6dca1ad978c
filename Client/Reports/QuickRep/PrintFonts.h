// Fonts for printed pages: screen-pixel heights times the vertical scale,
// truncated, as pixel sizes on the printing device.
#pragma once

#include <QFont>

#include "DbPageProps.h"
#include "Ui/Font.h"

QFont scaledFont(const LogFontDescription& font, double sy);
QFont scaledFont(const Ui::Font& font, double sy);
