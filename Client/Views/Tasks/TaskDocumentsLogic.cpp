/*
 * Edits one list of task documents: a task's own, or those attached to a to-do element.
 * DocumentList hides which of the two it is, and the adding functions make their TaskDocument in
 * the task's storage inside a transaction block, then hand it to list.add. ensureTaskCheckedOut is
 * the gate to pass before such a change; the adding functions do not call it themselves.
 * Check-out, notice and file type go through the Services callbacks, which are tested for being
 * empty before use.
 */
#include "TaskDocumentsLogic.h"

#include "Holder.h"
#include "ProjectModel.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <memory>

#include "AppHost.h"
#include "AppMessages.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTemplate.h"
#include "DbTodo.h"
#include "DocTemplateSource.h"
#include "DocumentContent.h"
#include "SynchroLogic.h"
#include "_OdbBlob.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace TaskDocuments {

using AppLogic::AppHost;

// The directory is cut off before the dot is looked for, so a dot in a folder name does not count:
// "/a.b/readme" gives name "readme" and no extension. A leading dot does count: ".profile" gives
// an empty name and extension ".profile".
FileNameParts splitFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return {std::string(file), {}};
  return {std::string(file.substr(0, dot)), std::string(file.substr(dot))};
}

std::optional<std::string> fileTypeText(const std::string& path, std::string& error) {
  const QString file = QString::fromStdString(path);
  QFileInfo info(file);
  // This test is what makes nullopt possible, since the MIME lookup answers with some type for
  // whatever it is given. A directory fails it too.
  if (!info.isFile() || !info.isReadable()) {
    error = "Cannot open file " + path;
    return std::nullopt;
  }
  static const QMimeDatabase mimes;
  return mimes.mimeTypeForFile(info).comment().toStdString();
}

Services Services::standard() {
  Services s;
  s.checkout = [](Vexil::Sync::SyncObject* o) { AppLogic::SynchroLogic::instance().checkout(o); };
  s.refreshObject = [](Vexil::Sync::SyncObject* o) { AppLogic::SynchroLogic::instance().refreshObject(o); };
  return s;
}

// The element wins when both pointers are set. Entries that are not a TaskDocument are skipped, so
// a position in the result need not be the index in the task or element.
std::vector<TaskDocument*> DocumentList::documents() const {
  std::vector<TaskDocument*> out;
  if (fElement) {
    for (std::uint32_t i = 0; i < fElement->attachedDocumentCount(); ++i)
      if (auto* d = dynamic_cast<TaskDocument*>(fElement->attachedDocument(i))) out.push_back(d);
  } else if (fTask) {
    for (std::uint32_t i = 0; i < fTask->documentCount(); ++i)
      if (auto* d = dynamic_cast<TaskDocument*>(fTask->document(i))) out.push_back(d);
  }
  return out;
}

void DocumentList::add(TaskDocument* document) {
  if (fElement)
    fElement->attachDocument(document);
  else
    fTask->addDocument(document);
}

// The owner is asked from the document, not taken from fTask; a document without a task is left
// alone.
void DocumentList::remove(TaskDocument* document) {
  if (fElement) {
    fElement->detachDocument(document);
  } else if (TaskTreeNode* owner = document->task()) {
    owner->removeDocumentById(document->getId());
  }
}

bool ensureTaskCheckedOut(TaskTreeNode* task, const Services& services) {
  if (!task) return false;
  if (task->isCheckedOutByCurrentAccount()) return true;
  const std::string name = task->name().c_str();
  // The holder's name is read when the notice runs, not here, so the catch below shows the holder
  // as known after its refresh.
  auto notice = [&] {
    if (services.showHolder) services.showHolder(AppLogic::holderName(task), name);
  };
  if (AppLogic::heldByAnother(task)) {
    notice();
    return false;
  }
  if (task->isCheckedOutByCurrentAccount()) return true;
  if (AppHost::current().message(3, AppLogic::appMessage(3, {name}), AppLogic::BoxKind::Information,
                                 AppLogic::btYes | AppLogic::btNo) != AppLogic::Answer::Yes)
    return false;
  try {
    if (services.checkout) services.checkout(task);
  } catch (const AppLogic::SynchroLogic::AlreadyCheckoutError&) {
    if (services.refreshObject) services.refreshObject(task);
    notice();
    return false;
  }
  // Asked again instead of answering true: with an empty checkout callback nothing was taken, and
  // the answer stays false.
  return task->isCheckedOutByCurrentAccount();
}

std::uint32_t addFiles(DocumentList& list, const std::vector<std::string>& paths, const Services& services) {
  std::uint32_t last = 0;
  for (const std::string& path : paths) {
    const FileNameParts parts = splitFileName(path);
    std::string error;
    // An empty typeText callback gives an empty type, which is accepted; nullopt alone stops the
    // loop. The type is found before the block opens, so a refused file creates nothing.
    const std::optional<std::string> type = services.typeText ? services.typeText(path, error) : std::string();
    if (!type) {
      AppHost::current().message(0, error, AppLogic::BoxKind::Error, AppLogic::btOk);
      break;
    }
    // Needed in to-do mode too: the new document belongs to this task and lives in its storage, so
    // the list's task must not be null.
    TaskTreeNode* task = list.task();
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      auto* d = new (task->storage()) TaskDocument(task, "", type->c_str(), parts.extension.c_str(), 1);
      list.add(d);
      last = d->getId();
      DocumentContent::storeFileContent(&d->getContentBlob(), path);
      d->setName(parts.name.c_str());
    });
  }
  return last;
}

TaskDocument* addFromTemplate(DocumentList& list, const DocTemplate& source, const std::string& name) {
  TaskDocument* made = nullptr;
  TaskTreeNode* task = list.task();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    DocTemplateSource from;
    source.fillSource(from);
    made = new (task->storage()) TaskDocument(task, name.c_str(), from);
    list.add(made);
  });
  return made;
}

TaskDocument* duplicate(DocumentList& list, TaskDocument& source, const std::string& name) {
  TaskDocument* made = nullptr;
  TaskTreeNode* task = list.task();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // Straight from document to document: no temporary template is made, so
    // none can be left in the shared database.
    DocTemplateSource from;
    from.typeName = source.typeName();
    from.fileName = source.fileName();
    from.isFile = source.isFileDocument() ? 1 : 0;
    // The reader below is kept in a std::function, which needs copyable captures. Sharing the
    // stream lets copies of the reader go on from one read position and keeps it alive as long as
    // they are.
    auto stream = std::make_shared<Vexil::Odb::OdbBlobStream>(
        static_cast<const Vexil::Odb::OdbBlob&>(source.getContentBlob()));
    from.size = stream->isValid() ? std::uint32_t(stream->getSize()) : 0;
    from.read = [stream](void* buffer, int count) { return stream->isValid() ? stream->read(buffer, count) : 0; };
    made = new (task->storage()) TaskDocument(task, name.c_str(), from);
    list.add(made);
  });
  return made;
}

}  // namespace TaskDocuments
