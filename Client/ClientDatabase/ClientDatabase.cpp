// The registry of the profile database's classes, in the order, and with the
// names, sizes, versions, hooks and upgrade order, that profiles written by
// every earlier build rely on. Classes the program no longer creates stay
// registered so that old profiles open and are converted.
#include "ClientDatabase.h"

#include "ClientDatabaseRoot.h"
#include "DesktopLayouts.h"
#include "DisplayOptions.h"
#include "LegacyViews.h"
#include "PrintingOptions.h"
#include "ProfileOptions.h"
#include "_debug.h"

// The registrations below go through a helper macro that turns the type's own name into the
// registered name, so renaming a C++ class also changes the name it is registered under. Parents
// are given as strings, which lets ProjectFormDisplayOptions name FormDisplayOptions three entries
// before that class is itself registered. A hook does not depend on a version above 0: CustomViews
// has version 0 and still passes a postUpgrade. ClientDatabaseRoot is written out in full because
// it needs its own upgrade order, where the macro would pass the default one.
VEXIL_TRACE_GROUP()

#define CLIENTDB_REGISTER(Type, parent, version, hook) \
  ODB_REGISTER_CLASS_EX(Type, #Type, parent, version, nullptr, hook, \
                        ::Vexil::Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder, 0)

CLIENTDB_REGISTER(LocalProjectList, "OdbObject", 0, nullptr)
CLIENTDB_REGISTER(ProfileDesktop, "OdbObject", ProfileDesktop::kClassVersion, &ProfileDesktop::postUpgrade)
CLIENTDB_REGISTER(DisplayOptions, "OdbObject", DisplayOptions::kClassVersion, &DisplayOptions::postUpgrade)
CLIENTDB_REGISTER(ProjectFormDisplayOptions, "FormDisplayOptions", 0, nullptr)
CLIENTDB_REGISTER(AccountsFormDisplayOptions, "FormDisplayOptions", 0, nullptr)
CLIENTDB_REGISTER(MainFormDisplayOptions, "FormDisplayOptions", 0, nullptr)
CLIENTDB_REGISTER(FormDisplayOptions, "OdbObject", 0, nullptr)
CLIENTDB_REGISTER(TreeGridColDisplayOptions, "OdbObject", 0, nullptr)
CLIENTDB_REGISTER(TreeGridDisplayOptions, "OdbObject", 0, nullptr)
CLIENTDB_REGISTER(ProjectFormView, "OdbObject", ProjectFormView::kClassVersion, &ProjectFormView::postUpgrade)
CLIENTDB_REGISTER(TodoFormDisplayOptions, "FormDisplayOptions", TodoFormDisplayOptions::kClassVersion,
                  &TodoFormDisplayOptions::postUpgrade)
CLIENTDB_REGISTER(OrgStructFormDisplayOptions, "FormDisplayOptions", 0, nullptr)
CLIENTDB_REGISTER(NewTodoFormDisplayOptions, "FormDisplayOptions", 0, nullptr)
CLIENTDB_REGISTER(TimesheetFormDisplayOptions, "FormDisplayOptions", 0, nullptr)
CLIENTDB_REGISTER(TodoAndTimesheetFormDisplayOptions, "FormDisplayOptions", 0, nullptr)
CLIENTDB_REGISTER(TodoFormDisplayOptions2, "TodoAndTimesheetFormDisplayOptions", 0, nullptr)
CLIENTDB_REGISTER(TimesheetFormDisplayOptions2, "TodoAndTimesheetFormDisplayOptions", 0, nullptr)
CLIENTDB_REGISTER(ApprovalsFormDisplayOptions, "TodoAndTimesheetFormDisplayOptions", 0, nullptr)
CLIENTDB_REGISTER(ProfileOptions, "OdbObject", ProfileOptions::kClassVersion, &ProfileOptions::postUpgrade)
CLIENTDB_REGISTER(CustomView, "OdbObject", CustomView::kClassVersion, &CustomView::postUpgrade)
CLIENTDB_REGISTER(CustomViews, "OdbObject", 0, &CustomViews::postUpgrade)
CLIENTDB_REGISTER(PageHeaderFooter, "OdbObject", PageHeaderFooter::kClassVersion, &PageHeaderFooter::postUpgrade)
CLIENTDB_REGISTER(PaperProperties, "OdbObject", 0, nullptr)
CLIENTDB_REGISTER(ProjectPageHeaderFooter, "PageHeaderFooter", 0, nullptr)
CLIENTDB_REGISTER(TimesheetPageHeaderFooter, "PageHeaderFooter", 0, nullptr)
CLIENTDB_REGISTER(TodoPageHeaderFooter, "PageHeaderFooter", 0, nullptr)
CLIENTDB_REGISTER(ProjectPageProperties, "OdbObject", 0, &LegacyPageProperties::postUpgrade)
CLIENTDB_REGISTER(TodoPageProperties, "OdbObject", 0, &LegacyPageProperties::postUpgrade)
CLIENTDB_REGISTER(TimesheetPageProperties, "OdbObject", 0, &LegacyPageProperties::postUpgrade)
CLIENTDB_REGISTER(PrintingOptions, "OdbObject", PrintingOptions::kClassVersion, &PrintingOptions::postUpgrade)
CLIENTDB_REGISTER(TodoListOptions, "OdbObject", 0, nullptr)
CLIENTDB_REGISTER(OrgStructViewState, "OdbObject", 0, nullptr)
ODB_REGISTER_CLASS_EX(ClientDatabaseRoot, "ClientDatabaseRoot", "DatabaseRoot", ClientDatabaseRoot::kClassVersion,
                      nullptr, &ClientDatabaseRoot::postUpgrade, ClientDatabaseRoot::kPostUpgradeOrder, 0)
CLIENTDB_REGISTER(ExternProject, "OdbObject", 0, nullptr)
CLIENTDB_REGISTER(ExternTaskTemplate, "OdbObject", 0, nullptr)

#undef CLIENTDB_REGISTER

const Vexil::Odb::OdbClassDescriptor* const* clientDatabaseClasses() {
  // The entries follow the registrations above one for one, so a class added, removed or moved
  // there needs the same change here and, if the number changes, in kClientDatabaseClassCount. The
  // compiler helps in one direction: an entry beyond the 35 does not compile, but a forgotten one
  // leaves a null pointer in the last slot, which a caller walking the array would then meet. For
  // example, ClientDatabaseRoot stands at index 32, followed by the two export roots at 33 and 34.
  // The array holds addresses of the static descriptors, so no descriptor is copied.
  static const Vexil::Odb::OdbClassDescriptor* const classes[kClientDatabaseClassCount] = {
      &LocalProjectList::classDescriptor,
      &ProfileDesktop::classDescriptor,
      &DisplayOptions::classDescriptor,
      &ProjectFormDisplayOptions::classDescriptor,
      &AccountsFormDisplayOptions::classDescriptor,
      &MainFormDisplayOptions::classDescriptor,
      &FormDisplayOptions::classDescriptor,
      &TreeGridColDisplayOptions::classDescriptor,
      &TreeGridDisplayOptions::classDescriptor,
      &ProjectFormView::classDescriptor,
      &TodoFormDisplayOptions::classDescriptor,
      &OrgStructFormDisplayOptions::classDescriptor,
      &NewTodoFormDisplayOptions::classDescriptor,
      &TimesheetFormDisplayOptions::classDescriptor,
      &TodoAndTimesheetFormDisplayOptions::classDescriptor,
      &TodoFormDisplayOptions2::classDescriptor,
      &TimesheetFormDisplayOptions2::classDescriptor,
      &ApprovalsFormDisplayOptions::classDescriptor,
      &ProfileOptions::classDescriptor,
      &CustomView::classDescriptor,
      &CustomViews::classDescriptor,
      &PageHeaderFooter::classDescriptor,
      &PaperProperties::classDescriptor,
      &ProjectPageHeaderFooter::classDescriptor,
      &TimesheetPageHeaderFooter::classDescriptor,
      &TodoPageHeaderFooter::classDescriptor,
      &ProjectPageProperties::classDescriptor,
      &TodoPageProperties::classDescriptor,
      &TimesheetPageProperties::classDescriptor,
      &PrintingOptions::classDescriptor,
      &TodoListOptions::classDescriptor,
      &OrgStructViewState::classDescriptor,
      &ClientDatabaseRoot::classDescriptor,
      &ExternProject::classDescriptor,
      &ExternTaskTemplate::classDescriptor,
  };
  // The array decays to a pointer to its first element, so the length is lost on the way out and
  // callers must use kClientDatabaseClassCount as the bound; there is no null entry at the end to
  // stop at. Because the array is a function-local static, the pointer stays valid after the
  // return, and repeated calls give the same address. The caller must not free it, and both const
  // qualifiers keep the table and the descriptors read-only through it.
  return classes;
}
