// The splash window at start and the about box.
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "Pictures.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

#ifndef TOLM_BUILD_NUMBER
// Only a default: a build that defines the macro itself puts its own number into the about box. It
// must be a string literal, as QStringLiteral needs one.
#define TOLM_BUILD_NUMBER "145"
#endif

namespace Monitor {

namespace {

// Gives a widget without a click signal, such as a label, a click action. It watches the target
// through an event filter and is the target's child, so the two are deleted together and the
// caller need not keep a pointer.
class LinkClick final : public QObject {
public:
  LinkClick(QWidget* target, std::function<void()> onClick) : QObject(target), fOnClick(std::move(onClick)) {
    target->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The type is tested first, because the cast to QMouseEvent is valid only for mouse events.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      fOnClick();
    // False passes the event on, so the target still handles it as usual.
    return false;
  }

private:
  std::function<void()> fOnClick;
};

}  // namespace

// Accepts web links with a host and mail links with a path. The scheme is compared in lower case,
// and surrounding blanks are ignored. A text without a scheme, a file link or a bare "http:" gives
// false.
bool isOpenableLink(const std::string& link) {
  const QUrl url(QString::fromStdString(link).trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Builds a window that closes itself: WaitTimer runs 1400 ms, then starts Timer1 for another 3600
// ms, so the splash stays about 5 seconds. Each handler switches its own timer off first, which
// makes both single-shot.
TMonitorSpiashSkrFrm::TMonitorSpiashSkrFrm(QWidget* parent)
    : Ui::Form("MonitorSpiashSkrFrm", "TMonitorSpiashSkrFrm", parent) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus);
  // On top, yet the log-in dialog keeps the keyboard.
  setAttribute(Qt::WA_ShowWithoutActivating);
  Image1 = new Ui::TImage(this, "Image1");
  Image1->setPicture(splashPicture());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(Image1);
  // The size of splashPicture(), which fills the window exactly because the layout has no margins.
  setFixedSize(400, 300);
  WaitTimer.setInterval(1400);
  WaitTimer.OnTimer = [this] {
    WaitTimer.setEnabled(false);
    Timer1.setEnabled(true);
  };
  Timer1.setInterval(3600);
  Timer1.OnTimer = [this] {
    Timer1.setEnabled(false);
    close();
  };
}

void TMonitorSpiashSkrFrm::formShow() {
  repaint();
  // Starts the chain of timers. Timer1 is not started here but by WaitTimer's handler.
  WaitTimer.setEnabled(true);
  Ui::Form::formShow();
}

TMonitorAboutForm::TMonitorAboutForm(QWidget* parent) : Ui::Form("MonitorAboutForm", "TMonitorAboutForm", parent) {
  setWindowTitle(QStringLiteral("About"));
  ProgramIcon = new Ui::TImage(this, "ProgramIcon");
  ProgramIcon->setPicture(programPicture(64));
  ProductName = new Ui::TLabel(this, "ProductName");
  ProductName->setText(QStringLiteral("Tolm:monitor"));
  QFont bold = ProductName->font();
  bold.setBold(true);
  // Scaled from the label's own font, so the name stays 30 percent larger than the normal text
  // whatever the system font is.
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  ProductName->setFont(bold);
  Version = new Ui::TLabel(this, "Version");
  Version->setText(QStringLiteral("Version 3.0"));
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("Build"));
  lblBuild = new Ui::TLabel(this, "lblBuild");
  lblBuild->setText(QStringLiteral(TOLM_BUILD_NUMBER));
  Adres = new Ui::TLabel(this, "Adres");
  Adres->setText(QStringLiteral("https://tolm.example.org"));
  Adres->setLinkStyle(true);
  new LinkClick(Adres, [this] { AdresClick(); });
  OKButton = new Ui::TButton(this, "OKButton");
  OKButton->setText(QStringLiteral("OK"));
  OKButton->setDefault(true);
  OKButton->setModalResult(Ui::ModalResult::Ok);

  auto* build = new QHBoxLayout;
  build->addWidget(Label1);
  build->addWidget(lblBuild);
  build->addStretch(1);
  auto* texts = new QVBoxLayout;
  texts->addWidget(ProductName);
  texts->addWidget(Version);
  texts->addLayout(build);
  texts->addSpacing(8);
  texts->addWidget(Adres);
  auto* top = new QHBoxLayout;
  top->addWidget(ProgramIcon, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  auto* column = new QVBoxLayout(this);
  column->addLayout(top);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);
}

// Reads the caption at the time of the click, so a text set by the translation after construction
// is the one that counts.
void TMonitorAboutForm::AdresClick() {
  const std::string link = Adres->text().toStdString();
  // The caption comes from the language file: only web and mail addresses open.
  if (isOpenableLink(link)) QDesktopServices::openUrl(QUrl(QString::fromStdString(link).trimmed()));
}

}  // namespace Monitor
