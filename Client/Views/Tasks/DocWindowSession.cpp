/*
 * Carries a document's content between its blob and an embedded host by way of temporary files.
 * The first paint extracts and opens the content and remembers its bytes. canClose asks the user
 * and leaves its decision in fSaveOnClose, which onClose then carries out, so it must be called
 * first. All files lie in one private folder, made when first needed.
 */
#include "DocWindowSession.h"

#include "ProjectModel.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "AppHost.h"
#include "AppMessages.h"
#include "DbTaskDocument.h"
#include "DocumentContent.h"
#include "EmbeddedDocHost.h"
#include "PrivateTempFolder.h"
#include "_SyncAbort.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using AppLogic::AppHost;

EmbeddedDocHost::~EmbeddedDocHost() = default;

namespace {

// The hourglass for the length of a step, also when it fails.
struct BusyCursor {
  // Initialised before the constructor body runs, so it holds the cursor from before the
  // hourglass, and nested uses restore correctly.
  int previous = AppHost::current().screenCursor();
  BusyCursor() { AppHost::current().setScreenCursor(AppHost::kHourglass); }
  ~BusyCursor() { AppHost::current().setScreenCursor(previous); }
};

// Binary, so that two contents compare byte for byte; a file that cannot be opened reads as empty.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary file that goes when the step ends.
struct TempFile {
  std::string path;
  // Runs on exceptions too. Do not copy a TempFile: the first copy to go would delete the file.
  ~TempFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// A document made without content (a new one) has an empty blob, which is
// no archive: it opens as an empty document.
bool hasContent(TaskDocument& document) {
  Vexil::Odb::OdbBlobStream stream(static_cast<const Vexil::Odb::OdbBlob&>(document.getContentBlob()));
  return stream.isValid() && stream.getSize() > 0;
}

}  // namespace

// The name is copied, so the title and questions keep the one from opening.
DocWindowSession::DocWindowSession(TaskDocument* document, bool readOnly, EmbeddedDocHost& host)
    : fDocument(document), fName(document ? document->name().c_str() : ""), fReadOnly(readOnly), fHost(host) {}

// Defined here because the header only declares PrivateTempFolder, and deleting it needs the full
// type.
DocWindowSession::~DocWindowSession() = default;

std::string DocWindowSession::folderPath() const { return fFolder ? fFolder->path() : std::string(); }

PrivateTempFolder& DocWindowSession::folder() {
  if (!fFolder) fFolder = std::make_unique<PrivateTempFolder>("tolm-docview");
  return *fFolder;
}

std::string DocWindowSession::contentFileName(const std::string& extension) {
  const std::string base = DocumentContent::kContentEntry;
  // 17 is the dot and 16 characters. ".txt" is appended, while ".tar.gz" is refused for its second
  // dot; with no dots or slashes let through, the name stays inside the folder.
  if (extension.size() < 2 || extension.size() > 17 || extension[0] != '.') return base;
  for (std::size_t i = 1; i < extension.size(); ++i) {
    const char c = extension[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '+' || c == '-';
    if (!plain) return base;
  }
  return base + extension;
}

void DocWindowSession::firstPaint() {
  if (!fFirstPaint || !fDocument) return;
  // Cleared before loading, so a repaint during the load or after a failure does not start
  // another.
  fFirstPaint = false;
  BusyCursor busy;
  try {
    const bool file = fDocument->isFileDocument();
    TempFile copy{folder().file(file ? contentFileName(fDocument->fileName()) : DocumentContent::kContentEntry)};
    if (hasContent(*fDocument))
      DocumentContent::extractContentToFile(&fDocument->getContentBlob(), copy.path);
    else
      std::ofstream(copy.path, std::ios::binary | std::ios::trunc);
    // Read before the host opens the file, so it holds the stored bytes and nothing the host may
    // write.
    fLoadedContent = readWhole(copy.path);
    if (file)
      fHost.createFromFile(copy.path);
    else
      fHost.loadFromStorageFile(copy.path);
    fHost.activatePrimaryVerb();
  } catch (const EmbeddedDocError& error) {
    const std::string text = AppLogic::appMessage(67, {fName}) + error.text + "\"";
    AppHost::current().message(67, text, AppLogic::BoxKind::Error, AppLogic::btOk);
    // The user has seen the message; the exception only stops the step. Other exception types pass
    // unchanged.
    throw UserAbort();
  }
}

// Extracts afresh at each call, under a file name of its own. The document must not be null.
std::string DocWindowSession::storedContent() {
  if (!hasContent(*fDocument)) return {};
  TempFile now{folder().file("stored")};
  DocumentContent::extractContentToFile(&fDocument->getContentBlob(), now.path);
  return readWhole(now.path);
}

bool DocWindowSession::canClose() {
  VTRACE(2, "FormCloseQuery()");
  if (fReadOnly) {
    fSaveOnClose = false;
    return true;
  }
  const std::string text = AppLogic::appMessage(66) + fName + "?";
  switch (AppHost::current().message(66, text, AppLogic::BoxKind::Confirmation,
                                     AppLogic::btYes | AppLogic::btNo | AppLogic::btCancel)) {
    case AppLogic::Answer::Yes:
      // Yes on an unchanged object saves nothing and skips the second question.
      fSaveOnClose = fHost.hasObject() && fHost.isModified();
      // If the window loaded A and the blob now holds B, the user is asked; if it still holds A,
      // the save goes ahead.
      if (fSaveOnClose && fDocument && storedContent() != fLoadedContent) {
        const std::string question = "\"" + fName +
                                     "\" was changed and stored elsewhere since this window opened it. Replace "
                                     "those changes with the content of this window?";
        switch (AppHost::current().message(0, question, AppLogic::BoxKind::Warning,
                                           AppLogic::btYes | AppLogic::btNo | AppLogic::btCancel)) {
          case AppLogic::Answer::Yes:
            break;
          case AppLogic::Answer::No:
            // Still closes, but this window's changes are dropped.
            fSaveOnClose = false;
            break;
          default:
            fSaveOnClose = false;
            return false;
        }
      }
      return true;
    case AppLogic::Answer::No:
      fSaveOnClose = false;
      return true;
    default:
      return false;
  }
}

void DocWindowSession::onClose() {
  if (!fHost.hasObject()) return;  // nothing was loaded: nothing to save or close
  BusyCursor busy;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    if (fSaveOnClose && !fReadOnly && fDocument) {
      // Comes before getContentBlob, so the content goes into the blob the document gives after
      // this step. Both run in one block.
      fDocument->beginNewRevision();  // adds one only for the first save of a check-out
      TempFile saved{folder().file(DocumentContent::kContentEntry)};
      fHost.saveToStorageFile(saved.path);
      DocumentContent::storeFileContent(&fDocument->getContentBlob(), saved.path);
    }
  });
  // Reached only when the block did not throw; after a failed save the object stays open for
  // another try.
  fHost.closeWithoutSaving();
}
