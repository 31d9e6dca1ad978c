/*
 * Builds and runs the printout of one project window. The page set-up is settled first, as the
 * form and its stretch setting both depend on it; then the form is made, the titles are read from
 * the window, the hook sees the form, and runPrintForm previews or prints it. The form's reporter
 * works on a reference to the window and a plain pointer to the set-up, so both must outlive the
 * form.
 */
#include "ProjectPrintout.h"

#include <memory>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "DbPageProps.h"
#include "GanttPrintForm.h"
#include "GanttReporter.h"
#include "PrintingOptions.h"
#include "ProfileOptions.h"
#include "ProjectForm.h"
#include "DbProject.h"
#include "ProjectModel.h"
#include "Ui/TextControls.h"

namespace {

// Made on first use, so a hook can be set even while other files' statics are being initialised.
// It stays for the whole run until replaced.
ProjectPrintFormHook& formHook() {
  static ProjectPrintFormHook hook;
  return hook;
}

}  // namespace

void setProjectPrintFormHook(ProjectPrintFormHook hook) { formHook() = std::move(hook); }

DBProjectPageProperties* profileProjectPage() {
  auto* root = dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
  ProfileOptions* options = root ? root->profileOptions() : nullptr;
  PrintingOptions* printing = options ? options->printing() : nullptr;
  return printing ? printing->projectPage() : nullptr;
}

std::vector<std::string> projectPrintTitles(TProjectForm& window) {
  std::vector<std::string> titles(2);
  // Index 0 and -1 (nothing selected) both leave the first title empty; the project's name keeps
  // the second place either way.
  if (window.FilterCB && window.FilterCB->currentIndex() > 0) titles[0] = window.FilterCB->currentText().toStdString();
  if (Project* project = window.project()) titles[1] = project->name().c_str();
  return titles;
}

std::unique_ptr<TGanttPrintForm> makeProjectPrintForm(TProjectForm& window, DBProjectPageProperties* pageProperties) {
  // Read at each layout: the preview's Setup may change it between two.
  const auto stretch = [pageProperties] { return pageProperties && pageProperties->stretchGanttToPage(); };
  const TGanttPrintForm::ReporterMaker makeReporter = [&window, stretch](PageDecorSource& decor) {
    return std::make_unique<GanttReporter>(decor, window, stretch);
  };
  return pageProperties ? std::make_unique<TGanttPrintForm>(*pageProperties, makeReporter)
                        : std::make_unique<TGanttPrintForm>(pageNumbersDecor(), makeReporter);
}

void printProjectWindow(TProjectForm& window, PrintoutMode mode, QWidget* owner,
                        DBProjectPageProperties* pageProperties) {
  if (!pageProperties) pageProperties = profileProjectPage();
  std::unique_ptr<TGanttPrintForm> report = makeProjectPrintForm(window, pageProperties);
  const std::vector<std::string> titles = projectPrintTitles(window);
  // An empty std::function throws when called, hence the test.
  if (formHook()) formHook()(*report);
  runPrintForm(*report, pageProperties, &titles, mode, owner);
}
