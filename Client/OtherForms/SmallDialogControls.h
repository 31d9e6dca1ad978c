// Named controls with their design texts, as the small dialogs make them,
// and the logged-in profile's options they read. For the forms' files only
// (window layer).
#pragma once

#include <string_view>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

namespace SmallDialogControls {

inline Ui::TLabel* label(QWidget* parent, std::string_view name, const char* text) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(text));
  return l;
}

inline Ui::TButton* button(QWidget* parent, std::string_view name, const char* text) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(text));
  return b;
}

// The profile of the session; null without one.
inline ClientDatabaseRoot* profileRoot() {
  return dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
}

inline ProfileOptions* profileOptions() {
  ClientDatabaseRoot* root = profileRoot();
  return root ? root->profileOptions() : nullptr;
}

}  // namespace SmallDialogControls
