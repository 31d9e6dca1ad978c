// tolm_server_db_dump DATA_FOLDER: prints the projects filed in the
// organisation root's project folder of a stopped server's master database,
// one line each: "project", name, on-server flag, whether the project refers
// back to that folder, then its top-level task names, separated by tabs.
// A program of its own: the client's tests link the client build of the
// model, the master database needs the server build.
#include <cstdio>
#include <string>

#include "DbOrgStruct.h"
#include "DbRoot.h"
#include "ProjectModel.h"
#include "ServerDatabaseRoot.h"
#include "ServerPeopleModel.h"
#include "_OdbStorage.h"
#include "_SyncServerMngr.h"

namespace {

int dump(Vexil::Odb::OdbStorage& storage) {
  // Naming the server root links its classes in: every class of the
  // database must be known before the storage opens.
  auto* database = dynamic_cast<ServerDatabaseRoot*>(storage.getRoot());
  auto* org = database && database->common() ? dynamic_cast<OrgStructRoot*>(database->getOrgStructRoot()) : nullptr;
  if (!org || org->projectFolderId() == 0) {
    std::fprintf(stderr, "no organisation structure with a project folder\n");
    return 1;
  }
  ProjectFolder* folder = org->getProjectFolder();
  std::printf("folder\t%s\t%u\n", org->getName().c_str(), folder->size());
  for (std::uint32_t i = 0; i < folder->size(); ++i) {
    auto* project = dynamic_cast<Project*>(folder->at(i));
    if (!project) continue;
    std::string line = std::string("project\t") + project->name().c_str() + "\t" +
                       (project->isOnServer() ? "1" : "0") + "\t" + (project->folder() == folder ? "1" : "0");
    if (TaskTreeNode* top = project->taskTreeRoot())
      for (int t = 0; t < top->subNodeCount(); ++t) line += std::string("\t") + top->subNode(t)->name().c_str();
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tolm_server_db_dump DATA_FOLDER\n");
    return 2;
  }
  installServerModel();
  Vexil::Odb::OdbStorage storage(Vexil::String::String((std::string(argv[1]) + "/tolm").c_str()), 0x1400000, false,
                                 20);
  Vexil::Sync::SyncServerManager& groups = Vexil::Sync::SyncServerManager::instance();
  groups.init(&storage);
  int code = 1;
  if (storage.open()) {
    groups.attachSessionContext();
    code = dump(storage);
    groups.detachSessionContext();
    storage.close();
  } else {
    std::fprintf(stderr, "cannot open the database in %s\n", argv[1]);
  }
  groups.shutdown();
  return code;
}
