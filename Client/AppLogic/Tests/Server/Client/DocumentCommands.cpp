// The test client's commands: documents, templates and the company's shared
// data.
//
//   add-document <task> [<text>]  a file document of the task holding the
//                              text, checked in ("document=<id> extra=<id>
//                              content=<id>")
//   add-file-document <task> <name> <text>  a file document <name>.txt
//                              holding the text and a line end, as the real
//                              client stores a file ("document=<id>")
//   revise-document <doc> <text>  new content, the old kept as a revision
//                              ("revisions=<count>")
//   remove-document <doc>, move-document <doc> up|down
//   add-template <doc> <folder>  the document saved as a template
//                              ("template=<id>")
//   save-template <task> <folder>  the task as a template, with its
//                              assignments ("template=<id> assignments=<id>
//                              assignment=<id>")
//   insert-template <template task> <task>  the template copied under the
//                              task, as Insert Task From Template ("task=<id>")
//   add-org-unit <name>        a unit under the organisation structure's
//                              root ("unit=<id> templates=<id>
//                              taskTemplates=<id>")
//   add-views <project>        a company's saved view and the project's
//                              default view, a column each, and a to-do
//                              list view ("company=<id> project=<id>
//                              companyColumn=<id> projectColumn=<id>
//                              todo=<id>")
//   add-notification <account> [<todo>]  a notification in the account's
//                              list ("notification=<id>")
//   add-decoration             a label on the accounts' details layout
//                              ("decoration=<id> list=<id>")
//   add-designs                a table and a summary report design
//                              ("table=<id> summary=<id>")
#include "SessionCommands.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbNotify.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "DbTaskDocument.h"
#include "DbTemplate.h"
#include "DocumentContent.h"
#include "ProjectModel.h"
#include "TaskCopyParams.h"
#include "SessionState.h"

namespace SynchroClient {

void addDocumentCommands(CommandTable& table) {
  table.add("add-document", [](SessionState& s, const Words& w) -> std::string {
    // add-document <task> [<text>]: a file document of the task, holding
    // the text and named by it when given, the task checked out for it;
    // both checked in ("document=<id> extra=<id> content=<id>").
    if (w.size() != 2 && w.size() != 3) throw std::runtime_error("usage: add-document takes 1 or 2");
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    const std::string text = w.size() == 3 ? w[2] : std::string();
    s.logic.checkout(task);
    TaskDocument* document = nullptr;
    try {
      inBlock([&] {
        document = new (s.storage.get()) TaskDocument(task, "", "Text", "txt", 1);
        task->addDocument(document);
        if (!text.empty()) writeContent(document->getContentBlob(), text);
        document->setName(text.empty() ? "Notes" : text.c_str());
      });
      s.logic.checkin(document, false, false);
      s.logic.checkin(task, false, false);
    } catch (...) {
      s.undoQuietly(task);
      throw;
    }
    return " document=" + hex(SynchroLogic::serverIdOf(document)) +
           " extra=" + hex(SynchroLogic::serverIdOf(document->extra())) +
           " content=" + hex(SynchroLogic::serverIdOf(document->contentObject()));
  });
  table.add("add-file-document", [](SessionState& s, const Words& w) -> std::string {
    // add-file-document <task> <name> <text>: a file document <name>.txt
    // holding the text and a line end as the real client stores a file,
    // the task checked out for it; both checked in ("document=<id>").
    arguments(w, 3);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    const std::string source = s.folder + "/file-document-source";
    std::ofstream(source, std::ios::binary) << w[3] << "\n";
    s.logic.checkout(task);
    TaskDocument* document = nullptr;
    try {
      inBlock([&] {
        document = new (s.storage.get()) TaskDocument(task, w[2].c_str(), "Text", (w[2] + ".txt").c_str(), 1);
        task->addDocument(document);
        DocumentContent::storeFileContent(&document->getContentBlob(), source);
      });
      s.logic.checkin(document, false, false);
      s.logic.checkin(task, false, false);
    } catch (...) {
      s.undoQuietly(task);
      throw;
    }
    return " document=" + hex(SynchroLogic::serverIdOf(document));
  });
  table.add("revise-document", [](SessionState& s, const Words& w) -> std::string {
    // revise-document <document> <text>: new content, the old one kept as
    // a revision, as saving a checked-out document does
    // ("revisions=<count>").
    arguments(w, 2);
    auto* document = dynamic_cast<TaskDocument*>(s.object(w[1]));
    if (!document) throw std::runtime_error("not a document");
    s.logic.checkout(document);
    try {
      inBlock([&] {
        document->beginNewRevision();
        writeContent(document->getContentBlob(), w[2]);
      });
      s.logic.checkin(document, false, false);
    } catch (...) {
      s.undoQuietly(document);
      throw;
    }
    return " revisions=" + std::to_string(document->revisionCount());
  });
  table.addWindowCommand({"remove-document", "move-document"}, [](SessionState& s, const Words& w) -> std::string {
    // remove-document <document>, move-document <document> up|down: as the
    // project window's Remove and Move Up or Down on a document row, its
    // task checked out for it and in again.
    const std::string& command = w[0];
    arguments(w, command == "remove-document" ? 1 : 2);
    auto* document = dynamic_cast<TaskDocument*>(s.object(w[1]));
    TaskTreeNode* task = document ? document->task() : nullptr;
    if (!task) throw std::runtime_error("not a task's document");
    s.whileHeld({task}, [&] {
      inBlock([&] {
        if (command == "remove-document") return task->removeDocumentById(document->getId());
        std::uint32_t index = 0;
        while (index < task->documentCount() && task->document(index) != document) ++index;
        task->moveDocument(index, w[2] == "up");
      });
    });
    return {};
  });
  table.add("add-template", [](SessionState& s, const Words& w) -> std::string {
    // add-template <document> <folder>: the document saved as a template
    // into the folder, as the task window's Save as Template does
    // ("template=<id>").
    arguments(w, 2);
    auto* document = dynamic_cast<TaskDocument*>(s.object(w[1]));
    auto* folder = dynamic_cast<SyncObjectFolder*>(s.object(w[2]));
    if (!document || !folder) throw std::runtime_error("not a document and a folder");
    DocTemplate* made = nullptr;
    inBlock([&] {
      made = new (s.storage.get()) DocTemplate(folder->groupId(), document->name().c_str(),
                                               document->typeName().c_str(), document->fileName().c_str(),
                                               document->isFileDocument(), document->getContentBlob());
      folder->append(made, true);
    });
    return " template=" + hex(SynchroLogic::serverIdOf(made));
  });
  table.add("save-template", [](SessionState& s, const Words& w) -> std::string {
    // save-template <task> <folder>: the task saved as a template with its
    // assignments, as the project window's Save as Template does
    // ("template=<id> assignments=<id> assignment=<id>").
    arguments(w, 2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* folder = dynamic_cast<SyncObjectFolder*>(s.object(w[2]));
    if (!task || !folder) throw std::runtime_error("not a task and a folder");
    TaskTreeNode* copy = nullptr;
    inBlock([&] {
      Vexil::Odb::OdbObject::DuplicateParams params;
      fillTaskCopyParams(params, false, false);
      auto* group = new (s.storage.get()) Vexil::Sync::SyncGroupId();
      DuplicateOptions& options = copyOptions(params);
      options.instantiate = 0;
      options.includeAssignments = 1;
      options.asIndividuals = 1;
      options.targetGroupId = group->getId();
      copy = dynamic_cast<TaskTreeNode*>(task->duplicateObjectSet(params, group, s.storage.get()));
      if (!copy) throw std::runtime_error("not copied");
      copy->checkoutInProject(InProjCheckoutable::currentAccountId(), 0, true);
      copy->setGroupId(folder->groupId());
      folder->append(copy, true);
      copy->setName("Template");
    });
    TemplateAssignmentList* assignments = copy->todoList() ? copy->todoList()->templateAssignments() : nullptr;
    return " template=" + hex(SynchroLogic::serverIdOf(copy)) + " assignments=" +
           hex(assignments ? SynchroLogic::serverIdOf(assignments) : 0) + " assignment=" +
           hex(assignments && assignments->size() ? SynchroLogic::serverIdOf(assignments->at(0)) : 0);
  });
  table.add("insert-template", [](SessionState& s, const Words& w) -> std::string {
    // insert-template <template's task> <task>: the template copied under
    // the task (checked out for it) with its documents and links, as the
    // project window's Insert Task From Template does; both checked in
    // ("task=<id>").
    arguments(w, 2);
    auto* templateTop = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* current = dynamic_cast<TaskTreeNode*>(s.object(w[2]));
    Project* project = current ? current->getProject() : nullptr;
    if (!templateTop || !project) throw std::runtime_error("not a template and a task");
    s.logic.checkout(current);
    TaskTreeNode* copy = nullptr;
    try {
      inBlock([&] {
        Vexil::Odb::OdbObject::DuplicateParams params;
        fillTaskCopyParams(params, true, true);
        DuplicateOptions& options = copyOptions(params);
        options.instantiate = 1;
        options.includeAssignments = 0;
        options.targetProjectId = project->getId();
        auto* group = dynamic_cast<Vexil::Sync::SyncGroupId*>(s.storage->findObject(current->groupId()));
        copy = dynamic_cast<TaskTreeNode*>(templateTop->duplicateObjectSet(params, group));
        if (!copy) throw std::runtime_error("not copied");
        current->addSubNode(copy);
        copy->setName("Inserted");
      });
      s.logic.checkin(copy, false, false);
      s.logic.checkin(current, false, false);
    } catch (...) {
      s.undoQuietly(current);
      throw;
    }
    return " task=" + hex(SynchroLogic::serverIdOf(copy));
  });
  table.add("add-org-unit", [](SessionState& s, const Words& w) -> std::string {
    // add-org-unit <name>: a unit under the organisation structure's root,
    // as the structure window's Add does ("unit=<id> templates=<id>": its
    // folder of document templates).
    arguments(w, 1);
    auto* root = dynamic_cast<OrgStructNode*>(s.host.root->common()->orgStructRoot());
    if (!root) throw std::runtime_error("no organisation structure");
    OrgStructNode* unit = nullptr;
    inBlock([&] {
      unit = new (s.storage.get()) OrgStructNode();
      root->addSubNode(unit);
      unit->setName(w[1].c_str());
    });
    return " unit=" + hex(SynchroLogic::serverIdOf(unit)) +
           " templates=" + hex(SynchroLogic::serverIdOf(unit->getDocumentTemplatesFolder())) +
           " taskTemplates=" + hex(SynchroLogic::serverIdOf(unit->getTaskTemplatesFolder()));
  });
  table.add("add-views", [](SessionState& s, const Words& w) -> std::string {
    // add-views <project>: a saved view of the company's and a copy of it
    // as the project's default view, each with a column as the view editor
    // adds it, and a to-do list view ("company=<id> project=<id>
    // companyColumn=<id> projectColumn=<id> todo=<id>").
    arguments(w, 1);
    auto* project = dynamic_cast<Project*>(s.object(w[1]));
    CustomViewList* views = s.host.root->common()->customViews();
    TodoCustomViewList* todoViews = s.host.root->common()->todoCustomViews();
    if (!project || !views || !todoViews) throw std::runtime_error("no project or no saved views");
    ProjectView* company = nullptr;
    TodoCustomView* todo = nullptr;
    const auto addColumn = [&](ProjectView* view) {
      auto* column = new (s.storage.get()) DBTGColumnDescr();
      column->beginModify();
      column->setGroupId(view->groupId());
      column->markModified();
      view->beginModify();
      view->addColumn(column);
      view->markModified();
      column->setCaption("Name");
    };
    inBlock([&] {
      company = new (s.storage.get()) ProjectView();
      views->append(company, true);
      company->setName("Saved");
      addColumn(company);
      project->options()->beginModify();
      project->options()->setDefaultView(new (s.storage.get()) ProjectView(*company, project->groupId()));
      project->options()->markModified();
      todo = new (s.storage.get()) TodoCustomView();
      todoViews->append(todo, true);
      todo->setName("Mine");
    });
    ProjectView* own = project->options()->defaultView();
    const auto firstColumn = [&](ProjectView* view) {
      return hex(view->columnCount() ? SynchroLogic::serverIdOf(view->column(0)) : 0);
    };
    return " company=" + hex(SynchroLogic::serverIdOf(company)) + " project=" + hex(SynchroLogic::serverIdOf(own)) +
           " companyColumn=" + firstColumn(company) + " projectColumn=" + firstColumn(own) +
           " todo=" + hex(SynchroLogic::serverIdOf(todo));
  });
  table.add("add-notification", [](SessionState& s, const Words& w) -> std::string {
    // add-notification <account> [<todo>]: a notification in the account's
    // list, about the to-do when one is named. Nothing in the client makes
    // one: this is a peer's put, for the rules that judge them
    // ("notification=<id>").
    if (w.size() != 2 && w.size() != 3) throw std::runtime_error("usage: add-notification takes 1 or 2");
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    AccountNotifications* notes = account ? account->notifications() : nullptr;
    if (!notes) throw std::runtime_error("no notifications list");
    SyncObject* todo = w.size() == 3 ? s.object(w[2]) : nullptr;
    Notification* made = nullptr;
    inBlock([&] {
      made = todo ? new (s.storage.get()) TodoNotification(notes->groupId(), todo, 0)
                  : new (s.storage.get()) Notification(notes->groupId());
      notes->append(made, true);
    });
    return " notification=" + hex(SynchroLogic::serverIdOf(made));
  });
  table.add("add-decoration", [](SessionState& s, const Words& w) -> std::string {
    // add-decoration: a label on the accounts' custom details layout, as
    // the layout editor places it ("decoration=<id> list=<id>").
    arguments(w, 0);
    auto* accounts = dynamic_cast<Accounts*>(s.host.root->common()->accounts());
    AccountExtraParamDescrList* list = accounts ? accounts->extraParamDescrs() : nullptr;
    if (!list) throw std::runtime_error("no custom details");
    CustomDetailDecoration* made = nullptr;
    inBlock([&] {
      made = new (s.storage.get()) CustomDetailDecoration(list->groupId());
      made->setWidth(150);
      made->setHeight(21);
      made->setCaption("Label");
      list->decorations().append(made, true);
    });
    return " decoration=" + hex(SynchroLogic::serverIdOf(made)) + " list=" + hex(SynchroLogic::serverIdOf(list));
  });
  table.add("add-designs", [](SessionState& s, const Words& w) -> std::string {
    // add-designs: a table report design and a summary design, as their
    // lists' Create buttons make them ("table=<id> summary=<id>").
    arguments(w, 0);
    auto* tables = dynamic_cast<IterReportDesignList*>(s.host.root->common()->iterReportDesigns());
    auto* summaries = dynamic_cast<SummaryReportDesignList*>(s.host.root->common()->summaryReportDesigns());
    if (!tables || !summaries) throw std::runtime_error("no design lists");
    IterReportDesign* table = nullptr;
    SummaryReportDesign* summary = nullptr;
    inBlock([&] {
      table = new (s.storage.get()) IterReportDesign(tables->groupId());
      table->setTitle("Report");
      tables->append(table);
      summary = new (s.storage.get()) SummaryReportDesign(summaries->groupId());
      summaries->append(summary);
      summary->setTitle("Summary");
    });
    return " table=" + hex(SynchroLogic::serverIdOf(table)) + " summary=" + hex(SynchroLogic::serverIdOf(summary));
  });
}

}  // namespace SynchroClient
