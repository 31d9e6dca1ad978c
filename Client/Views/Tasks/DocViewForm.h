// The document window: an MDI child showing one document's content through
// its embedded host. Made on demand, one per opening; on closing the user
// decides whether the content goes back into the document.
#pragma once

#include <memory>

#include "DocWindowSession.h"
#include "MainLogic.h"
#include "Ui/MdiChild.h"

class EmbeddedDocHost;
class TaskDocument;

class TDocViewForm final : public Ui::MdiChild, public AppLogic::DesktopView {
public:
  // host: null for the window's own (TextDocHost).
  TDocViewForm(TaskDocument* document, bool readOnly, EmbeddedDocHost* host = nullptr);
  ~TDocViewForm() override;

  DocWindowSession& session() { return *fSession; }
  void FormPaint();
  // The close question and the close; the main window's close-all calls
  // them itself, so the window then neither asks nor saves a second time.
  bool canClose() override;
  void onClose() override;
  void saveDesktopState(ProfileDesktop&) override {}  // not restored

  QWidget* OleContainer;

protected:
  void paintEvent(QPaintEvent* event) override;
  bool formCloseQuery() override;
  void formClose(Ui::CloseAction& action) override;

private:
  std::unique_ptr<DocWindowSession> fSession;
};
