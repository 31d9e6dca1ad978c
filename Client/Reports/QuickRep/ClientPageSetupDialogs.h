// The client's page set-up dialogs, created once at start into these
// pointers and reached through the model's page-properties sets
// (DBPageProperties::pageSetup), which ask the installed PageSetupDialogs.
#pragma once

#include <QPointer>

#include "DbPageProps.h"
#include "PageSetupForm.h"

extern QPointer<TPageSetupForm> PageSetupForm;
extern QPointer<TProjectPageSetupForm> ProjectPageSetupForm;
extern QPointer<TTodoPageSetupForm> TodoPageSetupForm;
extern QPointer<TTimeSheetPageSetupForm> TimeSheetPageSetupForm;

// The four dialogs, owned by owner.
void createPageSetupForms(QWidget* owner);

// Runs the dialog of the set's kind; one made for the call when the
// program's own was not created (tests, tools).
class ClientPageSetupDialogs final : public PageSetupDialogs {
public:
  bool pageSetup(DBPageProperties& set, Kind kind) override;
};
