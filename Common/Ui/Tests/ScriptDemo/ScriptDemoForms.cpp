#include "ScriptDemoForms.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdio>

#include "Ui/Prompts.h"

namespace ScriptDemo {

namespace {

const char* resultName(Ui::ModalResult r) {
  switch (r) {
    case Ui::ModalResult::Ok: return "Ok";
    case Ui::ModalResult::Cancel: return "Cancel";
    case Ui::ModalResult::Yes: return "Yes";
    case Ui::ModalResult::No: return "No";
    default: return "Other";
  }
}

// Says where a drag began and ended.
class PaintBox final : public QWidget {
public:
  PaintBox() {
    setObjectName(QStringLiteral("PaintBox1"));
    setMinimumSize(200, 100);
  }

protected:
  void mousePressEvent(QMouseEvent* event) override { fFrom = event->position().toPoint(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QPoint to = event->position().toPoint();
    say(QStringLiteral("drag %1,%2 -> %3,%4").arg(fFrom.x()).arg(fFrom.y()).arg(to.x()).arg(to.y()));
  }

private:
  QPoint fFrom;
};

int wordCount(const QString& text) { return int(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()); }

}  // namespace

void say(const QString& line) {
  std::printf("demo: %s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

TOptionsForm::TOptionsForm(QWidget* parent) : Ui::Form("TOptionsForm", parent) {
  setWindowTitle(QStringLiteral("Options"));
  auto* layout = new QVBoxLayout(this);
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  setButtonResult(ok, Ui::ModalResult::Ok);
  setButtonResult(cancel, Ui::ModalResult::Cancel);
  layout->addWidget(NameEdit);
  layout->addWidget(ok);
  layout->addWidget(cancel);
}

TChildForm::TChildForm() {
  setObjectName(QStringLiteral("TChildForm"));
  setWindowTitle(QStringLiteral("Report"));
  auto* layout = new QVBoxLayout(this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  CheckBox1 = new QCheckBox(QStringLiteral("Send the report"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly")});
  auto* count = new QPushButton(QStringLiteral("&Count"), this);
  count->setObjectName(QStringLiteral("CountBtn"));
  ResultLabel = new QLabel(this);
  ResultLabel->setObjectName(QStringLiteral("ResultLabel"));
  for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(CheckBox1),
                     static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(count),
                     static_cast<QWidget*>(ResultLabel)})
    layout->addWidget(w);
  layout->addWidget(new PaintBox);
  QObject::connect(count, &QPushButton::clicked, this, [this] { CountBtnClick(); });
}

void TChildForm::CountBtnClick() {
  const Ui::ModalResult r = Ui::prompts().message("Count the words in Edit1?", Ui::MessageKind::Confirmation,
                                                  Ui::mbYes | Ui::mbNo);
  if (r == Ui::ModalResult::Yes) ResultLabel->setText(QString::number(wordCount(Edit1->text())));
  say(QStringLiteral("count %1 words=%2").arg(resultName(r), ResultLabel->text()));
}

TMainForm::TMainForm() {
  setObjectName(QStringLiteral("TMainForm"));
  setWindowTitle(QStringLiteral("Script demo"));
  auto* area = new QMdiArea(this);
  area->setObjectName(QStringLiteral("MDIArea"));
  setCentralWidget(area);
  fChild = new TChildForm;
  QMdiSubWindow* sub = area->addSubWindow(fChild);
  sub->resize(420, 330);

  auto* options = new QAction(QStringLiteral("&Options..."), this);
  options->setObjectName(QStringLiteral("OptionsAction"));
  auto* about = new QAction(QStringLiteral("&About"), this);
  about->setObjectName(QStringLiteral("AboutAction"));
  auto* exit = new QAction(QStringLiteral("E&xit"), this);
  exit->setObjectName(QStringLiteral("ExitAction"));
  QObject::connect(options, &QAction::triggered, this, [this] { OptionsActionExecute(); });
  QObject::connect(about, &QAction::triggered, this, [this] { AboutActionExecute(); });
  QObject::connect(exit, &QAction::triggered, this, [this] { close(); });

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(options);
  file->addSeparator();
  file->addAction(exit);
  menuBar()->addMenu(QStringLiteral("&Help"))->addAction(about);
  QToolBar* tools = addToolBar(QStringLiteral("Tools"));
  tools->setObjectName(QStringLiteral("ToolBar1"));
  tools->addAction(about);
  resize(640, 480);
}

void TMainForm::OptionsActionExecute() {
  TOptionsForm form(this);
  form.NameEdit->setText(fName);
  const Ui::ModalResult r = form.showModal();
  if (r == Ui::ModalResult::Ok) fName = form.NameEdit->text();
  say(QStringLiteral("options %1 name=%2").arg(resultName(r), fName));
}

void TMainForm::AboutActionExecute() {
  const Ui::ModalResult r = Ui::prompts().message("Script demo 1.0", Ui::MessageKind::Information, Ui::mbOK);
  say(QStringLiteral("about %1").arg(resultName(r)));
}

void TMainForm::askEverythingAndClose() {
  QTimer::singleShot(0, this, [this] {
    OptionsActionExecute();
    AboutActionExecute();
    fChild->findChild<QPushButton*>(QStringLiteral("CountBtn"))->click();
    close();
  });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  say(QStringLiteral("state Edit1=%1 CheckBox1=%2 ComboBox1=%3 Count=%4 Name=%5 size=%6x%7")
          .arg(fChild->Edit1->text())
          .arg(fChild->CheckBox1->isChecked() ? 1 : 0)
          .arg(fChild->ComboBox1->currentText(), fChild->ResultLabel->text(), fName)
          .arg(width())
          .arg(height()));
  event->accept();
}

}  // namespace ScriptDemo
