// The test client's commands: projects, folders and tasks.
//
//   add-project <name> <task>  a local project with one task, added to the
//                              server, the task checked in
//                              ("project=<id> task=<id>")
//   add-large-project <name> <tasks> <kilobytes>  a project of that many
//                              tasks with notes of that size each, added to
//                              the server and its tasks checked in eight at
//                              a time ("project=<id>")
//   add-branch <parent> <tasks>  a branch of that many tasks under the
//                              parent, ten sub-tasks to a task, made in one
//                              block and checked in in one ("task=<id>")
//   add-task <parent> <name> [unfiled|held] [notes=<bytes>]  a sub-task,
//                              the parent checked out and in (unfiled: the
//                              check-out undone; held: the parent left
//                              checked out; notes: that many bytes of notes)
//                              ("task=<id>")
//   plan-as-new <task>         the planned dates the real client gives a new
//                              task (tasks made here have none)
//   approve-plan <task>        out of Planning: its to-dos enter to-do lists
//   set-planned <todo> <minutes>  the to-do's planned effort
//   start-task <task> <yyyy-mm-dd>  in progress since that day
//   set-option <project> <text> the project's outline-number separator
//   remove-project <project>   takes it out of its folder and deletes it
//   add-folder <name>          a project folder at the end of the
//                              organisation's project folder's sub folders
//                              ("folder=<id>")
//   file-project <project> <folder>  the project moved into the folder
//   new-projects-in <folder>   add-project files its projects there
//   move-under <task> <parent> (hostile) the task out of its parent's list
//                              and into the new parent's, sent as one change
//                              without check-outs
//   add-link <pred> <succ>     an end-to-start link, both tasks checked
//                              out for it and in again
//   remove-task <task>         the task with its sub-tasks, links and to-dos,
//                              as the project window's Remove does
//   move-task <task> up|down   Move Up / Move Down among its siblings
//   copy-task <task or document> <target>  Copy, then Paste onto the
//                              target, the copy then checked in with its
//                              sub-tasks in one block ("copy=<id>")
//   remove-link <successor>    its first predecessor link deleted
//   copy-project <project>     a new project copied from it, as New Project
//                              from a template; import-project <project>:
//                              exported to a file and imported; either added
//                              to the server ("project=<id>")
#include "SessionCommands.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "DbAccessRight.h"
#include "DbOrgStruct.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "ProjectArchive.h"
#include "ProjectModel.h"
#include "ProjectRemoval.h"
#include "TaskClipboard.h"
#include "TaskCopyParams.h"
#include "SessionState.h"

namespace SynchroClient {

namespace {
// A new local project of that name, added to the server.
Project* projectOnServer(SessionState& s, const std::string& name) {
  Project* project = nullptr;
  inBlock([&] {
    auto* group = new (s.storage.get()) Vexil::Sync::SyncGroupId();
    project = new (s.storage.get()) Project(group->getId());
    project->setName(name.c_str());
  });
  s.logic.addProjectToServer(project);
  return project;
}
}  // namespace

void addProjectCommands(CommandTable& table) {
  table.add("add-project", [](SessionState& s, const Words& w) -> std::string {
    // add-project <name> <task> [<second task>]
    if (w.size() != 3 && w.size() != 4) throw std::runtime_error("usage: add-project takes 2 or 3");
    Project* project = projectOnServer(s, w[1]);
    TaskTreeNode* task = nullptr;
    TaskTreeNode* second = nullptr;
    inBlock([&] {
      task = new (s.storage.get()) TaskTreeNode();
      project->taskTreeRoot()->addSubNode(task);
      task->setName(w[2].c_str());
      if (w.size() == 4) {
        second = new (s.storage.get()) TaskTreeNode();
        project->taskTreeRoot()->addSubNode(second);
        second->setName(w[3].c_str());
      }
    });
    s.logic.checkin(task, false, false);
    if (second) s.logic.checkin(second, false, false);
    // A project added to the server stays checked out by its maker; its task
    // list reaches the other clients only when the tree root is checked in.
    s.logic.checkin(project->taskTreeRoot(), false, false);
    return " project=" + hex(SynchroLogic::serverIdOf(project)) + " task=" + hex(SynchroLogic::serverIdOf(task)) +
           (second ? " task2=" + hex(SynchroLogic::serverIdOf(second)) : std::string());
  });
  table.add("add-large-project", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 3);
    const int tasks = std::stoi(w[2]);
    const std::string notes(std::stoul(w[3]) * 1024, 'n');
    Project* project = projectOnServer(s, w[1]);
    for (int done = 0; done < tasks; done += 8) {
      std::vector<TaskTreeNode*> added;
      inBlock([&] {
        added.clear();
        for (int i = done; i < tasks && i < done + 8; ++i) {
          auto* task = new (s.storage.get()) TaskTreeNode();
          project->taskTreeRoot()->addSubNode(task);
          task->setName(("Part " + std::to_string(i)).c_str());
          task->setNotes(notes.c_str());
          added.push_back(task);
        }
      });
      for (TaskTreeNode* task : added) s.logic.checkin(task, false, false);
    }
    s.logic.checkin(project->taskTreeRoot(), false, false);
    return " project=" + hex(SynchroLogic::serverIdOf(project));
  });
  table.add("add-branch", [](SessionState& s, const Words& w) -> std::string {
    // add-branch <parent> <tasks>: a top task with sub-tasks, ten to a
    // task, breadth first; the parent checked out for it and in again.
    arguments(w, 2);
    auto* parent = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    const int tasks = std::stoi(w[2]);
    if (!parent || tasks < 1) throw std::runtime_error("not a task and a count");
    std::vector<TaskTreeNode*> added;
    s.whileHeld({parent}, [&] {
      inBlock([&] {
        added.clear();
        for (int i = 0; i < tasks; ++i) {
          auto* task = new (s.storage.get()) TaskTreeNode();
          (i == 0 ? parent : added[std::size_t(i - 1) / 10])->addSubNode(task);
          task->setName(("Part " + std::to_string(i)).c_str());
          added.push_back(task);
        }
      });
      inBlock([&] {
        for (TaskTreeNode* task : added) s.logic.checkin(task, false, false);
      });
    });
    return " task=" + hex(SynchroLogic::serverIdOf(added.front()));
  });
  table.add("add-task", [](SessionState& s, const Words& w) -> std::string {
    // add-task <parent task> <name> [unfiled|held] [notes=<bytes>]: under
    // the parent, which is checked out for it and checked in again;
    // unfiled: the parent's check-out is undone instead, so the server
    // stores a task whose parent does not list it (until a later put files
    // it); held: the parent stays checked out, its change that lists the
    // task kept in this profile. notes: the task carries notes that long
    // (a put that takes that much room in the server's data file).
    std::string mode;
    std::size_t notes = 0;
    bool usage = w.size() < 3;
    for (std::size_t i = 3; i < w.size() && !usage; ++i) {
      if ((w[i] == "unfiled" || w[i] == "held") && mode.empty())
        mode = w[i];
      else if (w[i].rfind("notes=", 0) == 0 && !notes)
        notes = std::stoul(w[i].substr(6));
      else
        usage = true;
    }
    if (usage) throw std::runtime_error("usage: add-task <parent> <name> [unfiled|held] [notes=<bytes>]");
    auto* parent = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!parent) throw std::runtime_error("not a task");
    s.logic.checkout(parent);
    TaskTreeNode* task = nullptr;
    try {
      inBlock([&] {
        task = new (s.storage.get()) TaskTreeNode();
        parent->addSubNode(task);
        task->setName(w[2].c_str());
        if (notes) task->setNotes(std::string(notes, 'n').c_str());
      });
      s.logic.checkin(task, false, false);
      if (mode.empty())
        s.logic.checkin(parent, false, false);
      else if (mode == "unfiled")
        s.logic.undoCheckout(parent);
    } catch (...) {
      s.undoQuietly(parent);
      throw;
    }
    return " task=" + hex(SynchroLogic::serverIdOf(task));
  });
  table.add("plan-as-new", [](SessionState& s, const Words& w) -> std::string {
    // plan-as-new <task>: the planned dates the real client gives a new task
    // (the tasks made here have none).
    arguments(w, 1);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    s.whileHeld({task}, [&] { inBlock([&] { planAsNew(task); }); });
    return {};
  });
  table.add("approve-plan", [](SessionState& s, const Words& w) -> std::string {
    // approve-plan <task>: out of Planning, into its assignees' to-do lists.
    arguments(w, 1);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    s.whileHeld({task}, [&] {
      bool approved = false;
      inBlock([&] { approved = task->getExtra()->approvePlan(); });
      if (!approved) throw std::runtime_error("the task is not in Planning");
    });
    return {};
  });
  table.add("set-planned", [](SessionState& s, const Words& w) -> std::string {
    // set-planned <todo> <minutes>: the to-do's planned effort, in hours.
    arguments(w, 2);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    TaskTreeNode* task = todo->getTask();
    s.whileHeld({task}, [&] {
      inBlock([&] { todo->setPlannedEffort(DurationValue(Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[2])), 1)); });
    });
    return {};
  });
  table.add("start-task", [](SessionState& s, const Words& w) -> std::string {
    // start-task <task> <yyyy-mm-dd>: the task in progress since that day.
    arguments(w, 2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    const Vexil::DateTime::GDateTime day = dateOf(w[2]);
    s.whileHeld({task}, [&] {
      inBlock([&] {
        TaskTreeNodeExtra* extra = task->getExtra();
        extra->beginModify();
        extra->setUpgradedState(2, day, {});
        extra->markModified();
      });
    });
    return {};
  });
  table.add("set-option", [](SessionState& s, const Words& w) -> std::string {
    // set-option <project> <text>: the project's outline-number separator.
    arguments(w, 2);
    auto* project = dynamic_cast<Project*>(s.object(w[1]));
    if (!project) throw std::runtime_error("not a project");
    inBlock([&] { project->options()->setPbsSeparator(w[2].c_str()); });
    return {};
  });
  table.add("remove-project", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 1);
    auto* project = dynamic_cast<Project*>(s.object(w[1]));
    auto* folder = project ? dynamic_cast<ProjectFolder*>(project->folder()) : nullptr;
    if (!folder) throw std::runtime_error("not a filed project");
    // As the main window's Remove Project does: the accounts first.
    AppLogic::ProjectRemoval().loadNamedAccounts(project);
    inBlock([&] { folder->removeProject(project, true); });
    return {};
  });
  table.add("add-folder", [](SessionState& s, const Words& w) -> std::string {
    // add-folder <name>: a project folder at the end of the organisation's
    // project folder's sub folders, as the structure window's New Folder
    // makes it ("folder=<id>").
    arguments(w, 1);
    auto* root = dynamic_cast<OrgStructNode*>(s.host.root->common()->orgStructRoot());
    ProjectFolder* parent = root ? root->getProjectFolder() : nullptr;
    if (!parent) throw std::runtime_error("no project folder");
    ProjectFolder* folder = nullptr;
    inBlock([&] {
      folder = new (s.storage.get()) ProjectFolder(parent->groupId());
      folder->setName(w[1].c_str());
      parent->addSubFolder(folder);
    });
    return " folder=" + hex(SynchroLogic::serverIdOf(folder));
  });
  table.add("file-project", [](SessionState& s, const Words& w) -> std::string {
    // file-project <project> <folder>: the project moved into the project
    // folder, as the structure window's move does.
    arguments(w, 2);
    auto* project = dynamic_cast<Project*>(s.object(w[1]));
    auto* from = project ? dynamic_cast<ProjectFolder*>(project->folder()) : nullptr;
    auto* into = dynamic_cast<ProjectFolder*>(s.object(w[2]));
    if (!from || !into) throw std::runtime_error("not a filed project and a project folder");
    inBlock([&] {
      from->removeProject(project, false);
      into->addProject(project);
    });
    return {};
  });
  table.add("new-projects-in", [](SessionState& s, const Words& w) -> std::string {
    // new-projects-in <folder>: add-project files its projects in the
    // project folder, as when the user picks it in the folder dialog.
    arguments(w, 1);
    auto* folder = dynamic_cast<ProjectFolder*>(s.object(w[1]));
    if (!folder) throw std::runtime_error("not a project folder");
    s.host.projectFolder = folder;
    return {};
  });
  table.add("move-under", [](SessionState& s, const Words& w) -> std::string {
    // move-under <task> <new parent>: the task out of its parent's list and
    // into the new parent's, its parent reference changed, the three sent
    // as one change without check-outs (as a peer speaking the protocol
    // could send it).
    arguments(w, 2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* into = dynamic_cast<TaskTreeNode*>(s.object(w[2]));
    TaskTreeNode* from = task ? task->parent() : nullptr;
    if (!from || !into) throw std::runtime_error("not a sub-task and a task");
    // The tree's own links, reached as a derived class reaches them.
    struct Links : TaskTreeNode {
      static void move(TaskTreeNode* node, TaskTreeNode* from, TaskTreeNode* into) {
        static_cast<Links*>(from)->fSubNodes.remove(std::uint32_t(from->indexOfSubNode(node->getId())), false);
        static_cast<Links*>(into)->fSubNodes.append(node);
        static_cast<Links*>(node)->fParent = into;
      }
    };
    inBlock([&] {
      for (TaskTreeNode* changed : {from, into, task}) changed->SyncObject::beginModify();
      Links::move(task, from, into);
      for (TaskTreeNode* changed : {from, into, task}) changed->SyncObject::markModified();
    });
    return {};
  });
  table.add("add-link", [](SessionState& s, const Words& w) -> std::string {
    // add-link <predecessor> <successor>: an end-to-start link, both tasks
    // checked out for it and checked in again.
    arguments(w, 2);
    auto* predecessor = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* successor = dynamic_cast<TaskTreeNode*>(s.object(w[2]));
    if (!predecessor || !successor) throw std::runtime_error("not two tasks");
    s.logic.checkout(predecessor);
    s.logic.checkout(successor);
    inBlock([&] { TaskLinks::addPredecessor(successor, predecessor, TaskLink::EndToStart, ""); });
    s.logic.checkin(successor, false, false);
    s.logic.checkin(predecessor, false, false);
    SyncObject* link = successor->predecessorCount() ? successor->predecessor(successor->predecessorCount() - 1) : nullptr;
    return " link=" + hex(link ? SynchroLogic::serverIdOf(link) : 0);
  });
  table.addWindowCommand("remove-task", [](SessionState& s, const Words& w) -> std::string {
    // remove-task <task>: the task with its sub-tasks, links and to-dos, as
    // the project window's Remove does; the parent checked out and in.
    arguments(w, 1);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    TaskTreeNode* parent = task ? task->parent() : nullptr;
    if (!parent) throw std::runtime_error("not a sub-task");
    s.logic.checkout(parent);
    s.logic.checkout(task);
    inBlock([&] { task->deleteThis(); });
    s.logic.checkin(parent, false, false);
    return {};
  });
  table.addWindowCommand("move-task", [](SessionState& s, const Words& w) -> std::string {
    // move-task <task> up|down: one place among its siblings, the parent
    // checked out for it and in again, as Move Up and Move Down do.
    arguments(w, 2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    TaskTreeNode* parent = task ? task->parent() : nullptr;
    if (!parent) throw std::runtime_error("not a sub-task");
    const int index = parent->indexOfSubNode(task->getId());
    s.whileHeld({parent}, [&] { inBlock([&] { parent->moveSubTask(std::uint32_t(index), w[2] == "up"); }); });
    return {};
  });
  table.addWindowCommand("copy-task", [](SessionState& s, const Words& w) -> std::string {
    // copy-task <task or document> <target task>: Copy, then Paste onto the
    // target (checked out for it); the copy and the target then checked in
    // ("copy=<id>").
    arguments(w, 2);
    auto* source = dynamic_cast<InProjCheckoutable*>(s.object(w[1]));
    auto* target = dynamic_cast<TaskTreeNode*>(s.object(w[2]));
    if (!source || !target) throw std::runtime_error("not a task or document and a task");
    const int tasksBefore = target->subNodeCount();
    const std::uint32_t documentsBefore = target->documentCount();
    SyncObject* copy = nullptr;
    s.whileHeld({target}, [&] {
      TaskClipboard::instance().copy(source);
      TaskClipboard::instance().paste(target);
      if (target->subNodeCount() > tasksBefore)
        copy = target->subNode(target->subNodeCount() - 1);
      else if (target->documentCount() > documentsBefore)
        copy = target->document(target->documentCount() - 1);
      if (!copy) throw std::runtime_error("nothing pasted");
      // As the window's Check In with sub-tasks: one block.
      inBlock([&] { s.checkInHeld(copy); });
    });
    return " copy=" + hex(SynchroLogic::serverIdOf(copy));
  });
  table.addWindowCommand("remove-link", [](SessionState& s, const Words& w) -> std::string {
    // remove-link <successor>: its first predecessor link gone, both ends
    // checked out for it and in again, as the predecessors dialog's Delete.
    arguments(w, 1);
    auto* successor = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    TaskLink* link = successor ? TaskLinks::predecessorLink(successor, 0) : nullptr;
    TaskTreeNode* predecessor = link ? link->fromTask() : nullptr;
    if (!predecessor) throw std::runtime_error("no predecessor");
    s.whileHeld({successor, predecessor}, [&] { inBlock([&] { TaskLinks::destroyPredecessor(successor, 0u); }); });
    return {};
  });
  table.add({"copy-project", "import-project"}, [](SessionState& s, const Words& w) -> std::string {
    // copy-project <project>: a new project copied from it with its
    // documents and links, as New Project from a template does;
    // import-project <project>: the project written to a project file and
    // read back as a new project, as Export and Import do. Either is then
    // added to the server ("project=<id>").
    const std::string& command = w[0];
    arguments(w, 1);
    auto* source = dynamic_cast<Project*>(s.object(w[1]));
    if (!source) throw std::runtime_error("not a project");
    s.logic.refreshProjectFromServer(source);
    Project* copy = nullptr;
    const auto duplicate = [&](Project* from, bool asTemplate) {
      inBlock([&] {
        Vexil::Odb::OdbObject::DuplicateParams params;
        params.clearFlags();
        if (asTemplate)
          for (std::uint16_t id : {TaskAssignment::classDescriptor.classId(), DocRevision::classDescriptor.classId(),
                                   TodoElem::classDescriptor.classId(), AccessRightList::classDescriptor.classId()})
            params.excludedClasses.insert(id);
        copyOptions(params).instantiate = 1;
        auto* group = new (s.storage.get()) Vexil::Sync::SyncGroupId();
        copy = dynamic_cast<Project*>(from->duplicateObjectSet(params, group, s.storage.get()));
        if (!copy) throw std::runtime_error("not copied");
        copy->postTemplateCreate();
        copy->setName(asTemplate ? "Copy" : "Imported");
      });
    };
    if (command == "copy-project") {
      duplicate(source, true);
    } else {
      const std::string path = s.folder + "/export.tpf";
      const std::uint8_t uuid[16] = {};
      AppLogic::writeProjectFile(source, uuid, path);
      AppLogic::readProjectFile(path, [&](Project* exported) { duplicate(exported, false); });
    }
    s.logic.addProjectToServer(copy);
    s.logic.checkin(copy->taskTreeRoot(), false, false);
    return " project=" + hex(SynchroLogic::serverIdOf(copy));
  });
}

}  // namespace SynchroClient
