/*
 * Builds the about box and the splash window in code and publishes each through a global pointer
 * at the end of its constructor. The about box has a fixed size and one clickable label, whose
 * click travels through an event filter to a check of the address and then to the desktop's
 * browser. The splash window starts its timer when shown and closes on the timer or on a double
 * click. Label clicks and the timer run through the guarded call.
 */
#include "AboutForm.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "ClientVersion.h"
#include "GuardedCall.h"
#include "Pictures.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

// A QPointer turns null by itself when its form is destroyed, so a reader must test it before use.
QPointer<TAboutForm> AboutForm;
QPointer<TSplashScrForm> SplashScrForm;

namespace {

Ui::TLabel* label(QWidget* parent, std::string_view name, const QString& text) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(text);
  return l;
}

// Opens a link's text only when it is a web address.
bool isWebLink(const QString& text) {
  // Strict parsing refuses malformed text instead of repairing it. Relative text such as "example"
  // has no scheme and fails the next test.
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// A click on a label runs the handler.
class LabelClick final : public QObject {
public:
  // The label is the parent, so the filter lives exactly as long as the label it watches.
  LabelClick(QWidget* label, std::function<void()> handler) : QObject(label), fHandler(std::move(handler)) {
    label->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // Other events pass on to the label. The release is consumed once the handler has run.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    ClientProgram::guarded(fHandler);
    return true;
  }

private:
  std::function<void()> fHandler;
};

}  // namespace

TAboutForm::TAboutForm(QWidget* parent) : Ui::Form("AboutForm", "TAboutForm", parent) {
  setWindowTitle(QStringLiteral("About"));
  Panel1 = new Ui::TPanel(this, "Panel1");
  ProgramIcon = new Ui::TImage(Panel1, "ProgramIcon");
  ProgramIcon->setPicture(programPicture(64));
  auto* iconBox = new QVBoxLayout(Panel1);
  iconBox->setContentsMargins(6, 6, 6, 6);
  iconBox->addWidget(ProgramIcon);
  auto* product = label(this, "ProductName", QStringLiteral("TOLM:client"));
  QFont bold = product->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  product->setFont(bold);
  Panel2 = new Ui::TPanel(this, "Panel2");
  Panel2->setFrameShape(QFrame::NoFrame);
  Label3 = label(Panel2, "Label3", QStringLiteral("Version 2.1 Build "));
  lblBuild = label(Panel2, "lblBuild", QStringLiteral(" ") + QString::number(ClientVersion::kBuild));
  Label4 = label(Panel2, "Label4", QStringLiteral(" "));
  lblTransportText = label(Panel2, "lblTransportText", QStringLiteral("Transport"));
  lblTransport = label(Panel2, "lblTransport", QStringLiteral(" ") + QString::number(ClientVersion::kTransport) + ")");
  auto* versionLine = new QHBoxLayout(Panel2);
  versionLine->setContentsMargins(0, 0, 0, 0);
  versionLine->setSpacing(0);
  for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(lblBuild), static_cast<QWidget*>(Label4),
                     static_cast<QWidget*>(lblTransportText), static_cast<QWidget*>(lblTransport)})
    versionLine->addWidget(w);
  versionLine->addStretch(1);
  Label1 = label(this, "Label1", QStringLiteral("Team project planning for Linux."));
  Label2 = label(this, "Label2", QStringLiteral("Client and server: tolmclnt, tolmsrv9x."));
  Label2_1 = label(this, "Label2_1", QStringLiteral("Monitor: tolmmon."));
  Adres = label(this, "Adres", QStringLiteral("https://tolm.example.org"));
  Adres->setLinkStyle(true);
  // Turns off the label's own text and link handling, leaving the click to the filter installed
  // next.
  Adres->setTextInteractionFlags(Qt::NoTextInteraction);
  // No pointer is kept, since the label owns the object.
  new LabelClick(Adres, [this] { AdresClick(); });
  OKButton = new Ui::TButton(this, "OKButton");
  OKButton->setText(QStringLiteral("OK"));
  OKButton->setDefault(true);
  OKButton->setModalResult(Ui::ModalResult::Ok);

  auto* texts = new QVBoxLayout;
  texts->addWidget(product);
  texts->addWidget(Panel2);
  texts->addSpacing(8);
  texts->addWidget(Label1);
  texts->addWidget(Label2);
  texts->addWidget(Label2_1);
  texts->addSpacing(4);
  texts->addWidget(Adres);
  auto* top = new QHBoxLayout;
  top->addWidget(Panel1, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  auto* column = new QVBoxLayout(this);
  column->addLayout(top);
  column->addSpacing(6);
  column->addLayout(buttons);
  // Ties the form to its layout's size hint, so it grows with longer translated texts and cannot
  // be resized by hand.
  column->setSizeConstraint(QLayout::SetFixedSize);
  AboutForm = this;
}

void TAboutForm::AdresClick() {
  // The shown text is itself the target, so a changed caption changes what opens; anything but
  // http or https does nothing.
  if (isWebLink(Adres->text())) QDesktopServices::openUrl(QUrl(Adres->text().trimmed()));
}

TSplashScrForm::TSplashScrForm(QWidget* parent) : Ui::Form("SplashScrForm", "TSplashScrForm", parent) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  Image1 = new Ui::TImage(this, "Image1");
  Image1->setPicture(splashPicture(400, 300));
  // Lets mouse events fall through the picture to the form, whose double click handler closes it.
  Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(Image1);
  setFixedSize(400, 300);
  Timer1.setInterval(5000);
  // Stays off until formShow, so the five seconds count from the showing and not from the
  // construction.
  Timer1.setEnabled(false);
  Timer1.OnTimer = [this] {
    ClientProgram::guarded([this] {
      // Switched off first, so the timer fires only once.
      Timer1.setEnabled(false);
      close();
    });
  };
  SplashScrForm = this;
}

TSplashScrForm::~TSplashScrForm() {
  // Clears the global only while it still points here, so a splash form made later keeps its
  // entry.
  if (SplashScrForm == this) SplashScrForm = nullptr;
}

void TSplashScrForm::formShow() {
  // Paints at once instead of waiting for the event loop, so the picture is up even if work
  // follows directly.
  repaint();
  Timer1.setEnabled(true);
  Ui::Form::formShow();
}

// Applies to both ways of closing, the timer and the double click.
void TSplashScrForm::formClose(Ui::CloseAction& action) { action = Ui::CloseAction::Free; }

void TSplashScrForm::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  close();
}
