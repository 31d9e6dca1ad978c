/*
 * Wraps a DocWindowSession in an MDI window: painting triggers the load, and the close events pass
 * to the session, which asks and saves.
 */
#include "DocViewForm.h"

#include "ProjectModel.h"

#include <QVBoxLayout>

#include "DbTaskDocument.h"
#include "DocProcessWatch.h"
#include "GuardedCall.h"
#include <QPushButton>
#include "TextDocHost.h"

TDocViewForm::TDocViewForm(TaskDocument* document, bool readOnly, EmbeddedDocHost* host)
    : Ui::MdiChild("DocViewForm", "TDocViewForm") {
  EmbeddedDocHost* used = host;
  if (!used) {
    auto* own = new TextDocHost(clientArea(), readOnly);
    OleContainer = own;
    used = own;
    // Content this window cannot show goes to its own program through the
    // document watcher, which stores it back when that program ends.
    QObject::connect(own->OpenOutsideBtn, &QPushButton::clicked, this, ClientProgram::guard([document] {
      // Without a watcher the click does nothing.
      if (DocProcessWatch* watch = DocProcessWatch::instance()) watch->openDocument(document);
    }));
  } else {
    OleContainer = new QWidget(clientArea());
    OleContainer->setObjectName(QStringLiteral("OleContainer"));
  }
  auto* layout = new QVBoxLayout(clientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(OleContainer, 1);
  // The session keeps a reference to the host, so the host is chosen first, and one passed in must
  // outlive this window.
  fSession = std::make_unique<DocWindowSession>(document, readOnly, *used);
  setWindowTitle(QString::fromStdString(fSession->name()));
}

TDocViewForm::~TDocViewForm() = default;

void TDocViewForm::paintEvent(QPaintEvent* event) {
  Ui::MdiChild::paintEvent(event);
  // A failed load ends in an exception, which must not leave a Qt paint handler.
  ClientProgram::guarded([this] { FormPaint(); });
}

void TDocViewForm::FormPaint() { fSession->firstPaint(); }

bool TDocViewForm::canClose() { return fSession->canClose(); }

void TDocViewForm::onClose() { fSession->onClose(); }

bool TDocViewForm::formCloseQuery() {
  // During close-all the question was already put through canClose.
  if (AppLogic::closingMdiChildren()) return Ui::MdiChild::formCloseQuery();
  // Stays false if the question throws, so the window remains.
  bool ok = false;
  ClientProgram::guarded([&] { ok = canClose(); });
  return ok && Ui::MdiChild::formCloseQuery();
}

void TDocViewForm::formClose(Ui::CloseAction& action) {
  Ui::MdiChild::formClose(action);
  if (AppLogic::closingMdiChildren()) {
    action = Ui::CloseAction::Free;
    return;
  }
  // Becomes true only when onClose returns normally.
  bool closed = false;
  ClientProgram::guarded([&] {
    onClose();
    closed = true;
  });
  // A failed save keeps the window open with its object.
  action = closed ? Ui::CloseAction::Free : Ui::CloseAction::None;
}
