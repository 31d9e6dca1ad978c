// What printing settings ask of the window system in the client: the
// application's font, the default printer's paper with the page set-up
// dialog's default margins (25 mm, or 1 inch where inches are used), and
// dates in the locale's long date and short time formats.
#pragma once

#include "DbPageProps.h"

class ClientPrintPlatform final : public PrintPlatform {
public:
  LogFontDescription defaultGuiFont() const override;
  PaperDefaults defaultPaper() const override;
  std::string formatPrintTime(const Vexil::DateTime::GDateTime& time) const override;
};
