#include "Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace Ui {

Shell::~Shell() = default;

namespace {

class DesktopShell final : public Shell {
public:
  bool open(const std::string& address) override {
    // Strict: the address must already be encoded; nothing is re-read.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
  }
};

Shell* gShell = nullptr;

}  // namespace

Shell& shell() {
  static DesktopShell desktop;
  return gShell ? *gShell : desktop;
}

void setShell(Shell* s) { gShell = s; }

}  // namespace Ui
