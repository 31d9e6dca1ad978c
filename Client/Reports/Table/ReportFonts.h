// A stored font description as the window library's font of a report cell.
#pragma once

#include "DbPageProps.h"
#include "Ui/Font.h"

Ui::Font reportFontOf(const LogFontDescription& font);
