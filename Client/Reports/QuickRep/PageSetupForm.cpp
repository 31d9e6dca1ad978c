/*
 * Builds the page set-up dialogs in code and moves values between their controls and the stored
 * page properties. An edit loads the properties into a PageSetupValues, fills the controls from
 * it, shows the dialog and, on OK, lays the controls' state over the loaded values and stores the
 * result. Fonts live in two members that the panels merely display, and the paper lives in a
 * record shared by the whole process. The derived dialogs add their boxes after the common build
 * and take part through the virtual loadKind and storeKind.
 */
#include "PageSetupForm.h"

#include <QButtonGroup>
#include <algorithm>
#include <QImage>
#include <QPainter>

#include "DbPageProps.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/QtConvert.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

// The alignment buttons' pictures: lines set left, centred or right.
QIcon alignmentIcon(int which) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(QColor(40, 40, 40));
  const int lengths[] = {12, 8, 12, 6};
  for (int i = 0; i < 4; ++i) {
    const int w = lengths[i];
    // Every line stays within columns 2 to 13. The line of length 8 starts at 2 when set left, at
    // (16 - 8) / 2 = 4 when centred and at 14 - 8 = 6 when set right.
    const int x = which == 0 ? 2 : which == 1 ? (16 - w) / 2 : 14 - w;
    p.drawLine(x, 3 + 3 * i, x + w - 1, 3 + 3 * i);
  }
  return QIcon(QPixmap::fromImage(image));
}

// Margins and metric flag come from the platform as a pair and must be copied together, since the
// flag tells which unit the margins are in. The orientation is fixed here as landscape, not asked
// of the platform.
Ui::PaperSetup defaultRecord() {
  const PaperDefaults d = PrintPlatform::current().defaultPaper();
  Ui::PaperSetup r;
  r.paperCode = d.paperSize;
  r.orientation = Ui::kLandscape;
  for (int side = 0; side < 4; ++side) r.margins[std::size_t(side)] = d.margins[side];
  r.metric = d.metricMargins != 0;
  return r;
}

// One page of the dialog: the header's or the footer's controls.
struct SideControls {
  // These are references to the form's own pointer members, so what buildSide assigns lands in the
  // form. The struct is filled by position: the braced lists in build() must keep this order, and
  // swapping two members of the same type would still compile.
  Ui::TCheckBox*& dateTime;
  Ui::TCheckBox*& pageNumber;
  Ui::TCheckBox*& userName;
  Ui::TToolBar*& toolBar;
  Ui::TToolButton*& left;
  Ui::TToolButton*& centre;
  Ui::TToolButton*& right;
  Ui::TMemo*& memo;
  Ui::TPanel*& fontPanel;
  Ui::TPanel*& colourPanel;
  Ui::TButton*& fontButton;
  Ui::TButton*& colourButton;
};

// The letter p goes before the control names that both pages share, giving for example HMemo and
// FMemo. Names that do not follow this pattern are passed in whole.
void buildSide(Ui::TTabSheet* sheet, char p, const char* toolBarName, const char* fontPanelName,
               const char* colourPanelName, const char* fontButtonName, const char* colourButtonName,
               const char* customLabel, const char* fontLabel, SideControls c) {
  const std::string prefix(1, p);
  auto name = [&](const char* rest) { return prefix + rest; };
  c.dateTime = new Ui::TCheckBox(sheet, name("PrintDateTimeChB"));
  c.dateTime->setText(QStringLiteral("&Date && Time"));
  c.dateTime->setGeometry(8, 40, 160, 20);
  c.pageNumber = new Ui::TCheckBox(sheet, name("PrintPageNumberChB"));
  c.pageNumber->setText(QStringLiteral("Page &Number"));
  c.pageNumber->setGeometry(8, 62, 160, 20);
  c.userName = new Ui::TCheckBox(sheet, name("PrintUserNameChB"));
  c.userName->setText(QStringLiteral("Current login &User ID"));
  c.userName->setGeometry(8, 84, 170, 20);

  c.toolBar = new Ui::TToolBar(sheet, toolBarName);
  c.toolBar->setIconSize(QSize(16, 16));
  c.toolBar->setGeometry(6, 6, 84, 28);
  // A button group is exclusive by default, so pressing one alignment releases the other. It
  // starts with no button down, a state alignmentOf has to allow for.
  auto* group = new QButtonGroup(sheet);
  // Each entry is the address of a form member, reached through the reference in c, so the loop
  // below fills those members.
  Ui::TToolButton** buttons[] = {&c.left, &c.centre, &c.right};
  const char* names[] = {"LeftTBtn", "CenterTBtn", "RightTBtn"};
  const char* tips[] = {"Left", "Centre", "Right"};
  // The index also selects the picture in alignmentIcon, where 0 is left, 1 centred and anything
  // else right; the three arrays must keep that order.
  for (int i = 0; i < 3; ++i) {
    auto* b = new Ui::TToolButton(c.toolBar, name(names[i]));
    b->setCheckable(true);
    b->setIcon(alignmentIcon(i));
    b->setToolTip(QString::fromUtf8(tips[i]));
    group->addButton(b);
    *buttons[i] = b;
  }

  auto* custom = new Ui::TLabel(sheet, customLabel);
  custom->setText(QStringLiteral("Custom:"));
  custom->setGeometry(8, 108, 80, 16);
  c.memo = new Ui::TMemo(sheet, name("Memo"));
  c.memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  c.memo->setGeometry(8, 126, 325, 56);

  auto* font = new Ui::TLabel(sheet, fontLabel);
  font->setText(QStringLiteral("Font:"));
  font->setGeometry(8, 194, 34, 16);
  c.fontPanel = new Ui::TPanel(sheet, fontPanelName);
  c.fontPanel->setFrameShadow(QFrame::Sunken);
  c.fontPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Narrower than designed, for the colour button beside the font's: the
  // font dialog of this platform offers no colour.
  c.fontPanel->setGeometry(44, 190, 186, 24);
  // A child of the font panel, so its position is relative to that panel: x = 186 - 12 - 6 = 168
  // leaves 6 pixels at the right, and y = (24 - 11) / 2 = 6 centres it.
  c.colourPanel = new Ui::TPanel(c.fontPanel, colourPanelName);
  c.colourPanel->setFrameShape(QFrame::Box);
  // Without this the Window colour that showFont sets would not be painted.
  c.colourPanel->setAutoFillBackground(true);
  c.colourPanel->setGeometry(186 - 12 - 6, (24 - 11) / 2, 12, 11);
  c.colourButton = new Ui::TButton(sheet, colourButtonName);
  c.colourButton->setText(QStringLiteral("&Colour..."));
  c.colourButton->setGeometry(234, 190, 62, 24);
  c.fontButton = new Ui::TButton(sheet, fontButtonName);
  c.fontButton->setText(QStringLiteral("..."));
  c.fontButton->setGeometry(300, 190, 32, 24);
}

void setAlignmentButtons(DBPageHeaderFooter::Alignment a, Ui::TToolButton* left, Ui::TToolButton* centre,
                         Ui::TToolButton* right) {
  // In an exclusive group the button that is down ignores setChecked(false); it comes up when
  // another one is checked. The call that passes true therefore does the switching, and the order
  // of the three does not matter.
  left->setChecked(a == DBPageHeaderFooter::alLeft);
  right->setChecked(a == DBPageHeaderFooter::alRight);
  centre->setChecked(a == DBPageHeaderFooter::alCentred);
}

// The stored value comes back when no button is down, as in a new dialog loaded with an alignment
// that is none of the three. An edit then does not change such a value.
DBPageHeaderFooter::Alignment alignmentOf(DBPageHeaderFooter::Alignment stored, const Ui::TToolButton* left,
                                          const Ui::TToolButton* centre, const Ui::TToolButton* right) {
  if (left->isChecked()) return DBPageHeaderFooter::alLeft;
  if (centre->isChecked()) return DBPageHeaderFooter::alCentred;
  if (right->isChecked()) return DBPageHeaderFooter::alRight;
  return stored;
}

void showFont(Ui::TPanel* fontPanel, Ui::TPanel* colourPanel, const Ui::Font& font) {
  fontPanel->setCaption(QString::fromStdString(font.name) + QStringLiteral(", ") + QString::number(font.size()));
  // Only the size of the panel's own font changes. The chosen face is named in the caption, not
  // used to draw it, so the caption stays legible even for a symbol font.
  QFont shown = fontPanel->font();
  shown.setPointSize(8);
  fontPanel->setFont(shown);
  QPalette text = fontPanel->palette();
  text.setColor(QPalette::WindowText, Qt::black);
  fontPanel->setPalette(text);
  QPalette colour = colourPanel->palette();
  colour.setColor(QPalette::Window, Ui::toQColor(font.color));
  colourPanel->setPalette(colour);
}

}  // namespace

// The record is made on the first call and then lives as long as the process. Callers get a
// reference and write through it, so a change made by one dialog is seen by all of them.
Ui::PaperSetup& TPageSetupForm::pageSetupRecord() {
  static Ui::PaperSetup record = defaultRecord();
  return record;
}

TPageSetupForm::TPageSetupForm(QWidget* owner) : TPageSetupForm("PageSetupForm", "TPageSetupForm", owner) {}

TPageSetupForm::TPageSetupForm(const char* name, const char* className, QWidget* owner)
    : Ui::Form(name, className, owner) {
  // Every kind shows the dialog's caption: their design names are no titles.
  setWindowTitle(QStringLiteral("Page Setup..."));
  build();
  pageSetupRecord();  // the default printer's paper, asked once
}

void TPageSetupForm::build() {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(359, 293);
  PageControl1 = new Ui::TPageControl(this, "PageControl1");
  PageControl1->setGeometry(4, 4, 351, 250);
  HeaderTSh = new Ui::TTabSheet(PageControl1, "HeaderTSh");
  HeaderTSh->setCaption(QStringLiteral(" Header "));
  FootreTSh = new Ui::TTabSheet(PageControl1, "FootreTSh");
  FootreTSh->setCaption(QStringLiteral(" Footer "));
  // The names and the member list must belong to the same page: 'H' with the header's members
  // here, 'F' with the footer's below.
  buildSide(HeaderTSh, 'H', "ToolBar1", "HdrFontPanel", "HederPanel", "SpeedButton1", "HColourBtn", "Label1",
            "Label2",
            {HPrintDateTimeChB, HPrintPageNumberChB, HPrintUserNameChB, ToolBar1, HLeftTBtn, HCenterTBtn, HRightTBtn,
             HMemo, HdrFontPanel, HederPanel, SpeedButton1, HColourBtn});
  buildSide(FootreTSh, 'F', "ToolBar2", "FtrFontPanel", "FooterPanel", "SpeedButton2", "FColourBtn", "Label3",
            "Label4",
            {FPrintDateTimeChB, FPrintPageNumberChB, FPrintUserNameChB, ToolBar2, FLeftTBtn, FCenterTBtn, FRightTBtn,
             FMemo, FtrFontPanel, FooterPanel, SpeedButton2, FColourBtn});

  // On the form, over the pages, so that both pages show it.
  PaperBtn = new Ui::TButton(this, "PaperBtn");
  PaperBtn->setText(QStringLiteral("&Paper..."));
  // The button is a sibling of the page control, not its child, so the height of the tab bar has
  // to be added by hand. With tabs 24 pixels high the button lands at (104, 36).
  const QPoint pagesTop = PageControl1->geometry().topLeft() + QPoint(0, PageControl1->tabBar()->sizeHint().height());
  PaperBtn->setGeometry(pagesTop.x() + 100, pagesTop.y() + 8, 80, 25);
  PaperBtn->raise();

  OkBtn = new Ui::TButton(this, "OkBtn");
  OkBtn->setText(QStringLiteral("OK"));
  OkBtn->setDefault(true);
  // The modal result is what showModal returns, and edit() writes only when it is Ok.
  OkBtn->setModalResult(Ui::ModalResult::Ok);
  OkBtn->setGeometry(196, 262, 75, 25);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  CancelBtn->setGeometry(278, 262, 75, 25);

  // Passing the form as context ends each connection when the form is destroyed, so the captured
  // pointer cannot be used after that.
  QObject::connect(PaperBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { PaperBtnClick(); }));
  QObject::connect(SpeedButton1, &QPushButton::clicked, this, ClientProgram::guard([this] { SpeedButton1Click(); }));
  QObject::connect(SpeedButton2, &QPushButton::clicked, this, ClientProgram::guard([this] { SpeedButton2Click(); }));
  // The handler gets the font member by reference, so one method serves both pages.
  QObject::connect(HColourBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { chooseColour(fHeaderFont); }));
  QObject::connect(FColourBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { chooseColour(fFooterFont); }));
}

// Called from the constructors of the derived dialogs, once the base constructor has created the
// tab sheets. In the plain dialog the four pointers stay null, which is what the methods below
// test. The name boxes get no text here; edit() supplies it through setNameCaption.
void TPageSetupForm::addNameAndFilterBoxes() {
  auto box = [](Ui::TTabSheet* sheet, const char* name, int top) {
    auto* b = new Ui::TCheckBox(sheet, name);
    b->setGeometry(180, top, 160, 20);
    return b;
  };
  HNameChB = box(HeaderTSh, "HNameChB", 40);
  HFilterChB = box(HeaderTSh, "HFilterChB", 62);
  HFilterChB->setText(QStringLiteral("Print &Filters"));
  FNameChB = box(FootreTSh, "FNameChB", 40);
  FFilterChB = box(FootreTSh, "FFilterChB", 62);
  FFilterChB->setText(QStringLiteral("Print &Filters"));
}

void TPageSetupForm::setNameCaption(const std::string& caption) {
  if (HNameChB) HNameChB->setText(QString::fromStdString(caption));
  if (FNameChB) FNameChB->setText(QString::fromStdString(caption));
}

// The null tests let the plain dialog use the same code: a box that was not created is passed
// over.
void TPageSetupForm::loadKind(const PageSetupValues& values) {
  if (HNameChB) HNameChB->setChecked(values.header.printName);
  if (HFilterChB) HFilterChB->setChecked(values.header.printFilters);
  if (FNameChB) FNameChB->setChecked(values.footer.printName);
  if (FFilterChB) FFilterChB->setChecked(values.footer.printFilters);
}

// Where a box is missing, the field keeps the value already in it, which controlValues copied from
// its base. The plain dialog thus passes stored name and filter settings through unchanged.
void TPageSetupForm::storeKind(PageSetupValues& values) const {
  if (HNameChB) values.header.printName = HNameChB->isChecked();
  if (HFilterChB) values.header.printFilters = HFilterChB->isChecked();
  if (FNameChB) values.footer.printName = FNameChB->isChecked();
  if (FFilterChB) values.footer.printFilters = FFilterChB->isChecked();
}

void TPageSetupForm::loadControls(const PageSetupValues& v) {
  HPrintDateTimeChB->setChecked(v.header.printDateTime);
  HPrintUserNameChB->setChecked(v.header.printUserName);
  HPrintPageNumberChB->setChecked(v.header.printPageNumber);
  FPrintDateTimeChB->setChecked(v.footer.printDateTime);
  FPrintUserNameChB->setChecked(v.footer.printUserName);
  FPrintPageNumberChB->setChecked(v.footer.printPageNumber);
  fFooterFont = uiFontOf(v.footer.font, v.footer.color);
  fHeaderFont = uiFontOf(v.header.font, v.header.color);
  // Must follow the two font assignments, because the panels are drawn from those members.
  refreshFontPanels();
  setAlignmentButtons(v.header.alignment, HLeftTBtn, HCenterTBtn, HRightTBtn);
  setAlignmentButtons(v.footer.alignment, FLeftTBtn, FCenterTBtn, FRightTBtn);
  HMemo->setPlainText(QString::fromStdString(v.header.customText));
  FMemo->setPlainText(QString::fromStdString(v.footer.customText));
  // A virtual call, so a derived dialog fills its own boxes too.
  loadKind(v);
  // The paper has no controls of its own. It replaces the shared record, which the paper dialog
  // edits and controlValues reads back, so another dialog loaded in between would change the paper
  // this one returns.
  pageSetupRecord() = v.paper;
}

PageSetupValues TPageSetupForm::controlValues(const PageSetupValues& base) const {
  // Starting from a copy keeps every field that no control overwrites below.
  PageSetupValues v = base;
  // The stored font is passed along because the dialog's font cannot express all of its fields;
  // logFontOf takes those from it.
  v.header.font = logFontOf(fHeaderFont, base.header.font);
  v.header.color = static_cast<std::int32_t>(Ui::resolveColor(fHeaderFont.color));
  v.footer.font = logFontOf(fFooterFont, base.footer.font);
  v.footer.color = static_cast<std::int32_t>(Ui::resolveColor(fFooterFont.color));
  v.paper = pageSetupRecord();
  v.header.printDateTime = HPrintDateTimeChB->isChecked();
  v.header.printUserName = HPrintUserNameChB->isChecked();
  v.header.printPageNumber = HPrintPageNumberChB->isChecked();
  v.footer.printDateTime = FPrintDateTimeChB->isChecked();
  v.footer.printUserName = FPrintUserNameChB->isChecked();
  v.footer.printPageNumber = FPrintPageNumberChB->isChecked();
  v.header.customText = HMemo->toPlainText().toStdString();
  v.footer.customText = FMemo->toPlainText().toStdString();
  v.header.alignment = alignmentOf(base.header.alignment, HLeftTBtn, HCenterTBtn, HRightTBtn);
  v.footer.alignment = alignmentOf(base.footer.alignment, FLeftTBtn, FCenterTBtn, FRightTBtn);
  // Runs after the common fields and only adds to v, so an override must leave the rest alone.
  storeKind(v);
  return v;
}

// With no properties the dialog is not shown and the result is false, the same as for Cancel. The
// loaded values serve twice, to fill the controls and as the base for reading them back.
bool TPageSetupForm::edit(DBPageProperties* properties) {
  if (!properties) return false;
  const PageSetupValues loaded = loadPageSetup(*properties);
  loadControls(loaded);
  if (showModal() != Ui::ModalResult::Ok) return false;
  const PageSetupValues chosen = controlValues(loaded);
  // The controls are read before the transaction starts, so the block holds nothing but the
  // writes.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { storePageSetup(chosen, *properties); });
  return true;
}

void TPageSetupForm::formShow() {
  Ui::Form::formShow();
  refreshFontPanels();
}

void TPageSetupForm::refreshFontPanels() {
  showFont(HdrFontPanel, HederPanel, fHeaderFont);
  showFont(FtrFontPanel, FooterPanel, fFooterFont);
}

// An empty result leaves the record as it was. A new paper is not written to the properties until
// OK.
void TPageSetupForm::PaperBtnClick() {
  // What the user changes stays in the record, also for the next dialog.
  if (std::optional<Ui::PaperSetup> paper = Ui::prompts().paperDialog(pageSetupRecord())) pageSetupRecord() = *paper;
}

void TPageSetupForm::SpeedButton1Click() {
  // The result replaces the whole font, colour included, so the panels of both the face and the
  // colour are refreshed.
  if (std::optional<Ui::Font> font = Ui::prompts().chooseFont(fHeaderFont)) {
    fHeaderFont = *font;
    refreshFontPanels();
  }
}

// The font must be one of the two members, since refreshFontPanels redraws from those and not from
// the argument.
void TPageSetupForm::chooseColour(Ui::Font& font) {
  if (std::optional<Ui::Color> colour = Ui::prompts().chooseColor(font.color)) {
    font.color = *colour;
    refreshFontPanels();
  }
}

void TPageSetupForm::SpeedButton2Click() {
  if (std::optional<Ui::Font> font = Ui::prompts().chooseFont(fFooterFont)) {
    fFooterFont = *font;
    refreshFontPanels();
  }
}

// ---- the kinds ----

TProjectPageSetupForm::TProjectPageSetupForm(QWidget* owner)
    : TPageSetupForm("ProjectPageSetupForm", "TProjectPageSetupForm", owner) {
  addNameAndFilterBoxes();
  StrechGantToPage = new Ui::TCheckBox(this, "StrechGantToPage");
  StrechGantToPage->setText(QStringLiteral("Stretch gantt to page width"));
  // As wide as its text; the dialog widens when the pages would cut it.
  const int width = std::max(170, StrechGantToPage->sizeHint().width());
  // The base constructor has already placed PaperBtn, so its geometry can be used. The box belongs
  // to the form, like that button, and shows over both pages.
  StrechGantToPage->setGeometry(PaperBtn->geometry().right() + 8, PaperBtn->y() + 2, width, 20);
  // QRect::right() is x + width - 1. At the least width of 170 the box spans 191 to 360 and the
  // page control ends at 354, so grow = 360 + 8 - 354 = 14.
  const int grow = StrechGantToPage->geometry().right() + 8 - PageControl1->geometry().right();
  if (grow > 0) {
    // The local width hides the method of that name, hence this->. With grow = 14 the form goes
    // from 359 to 373 pixels.
    setFixedSize(this->width() + grow, height());
    PageControl1->resize(PageControl1->width() + grow, PageControl1->height());
    // Moving the buttons by the same amount keeps their distance from the right edge: Cancel goes
    // from 278 to 292, still 6 pixels short of it.
    for (QWidget* button : {static_cast<QWidget*>(OkBtn), static_cast<QWidget*>(CancelBtn)})
      button->move(button->x() + grow, button->y());
  }
  StrechGantToPage->raise();
}

bool TProjectPageSetupForm::edit(DBPageProperties* properties) {
  // Set on each edit and not in the constructor, so the caption is looked up anew every time the
  // dialog is opened.
  setNameCaption(Texts::msg(219));
  return TPageSetupForm::edit(properties);
}

void TProjectPageSetupForm::loadKind(const PageSetupValues& values) {
  // The base call is needed for the name and filter boxes; without it they would not show the
  // stored values.
  TPageSetupForm::loadKind(values);
  StrechGantToPage->setChecked(values.stretchGantt);
}

void TProjectPageSetupForm::storeKind(PageSetupValues& values) const {
  // Likewise here: without the base call, changes to the name and filter boxes would be lost on
  // OK.
  TPageSetupForm::storeKind(values);
  values.stretchGantt = StrechGantToPage->isChecked();
}

TTodoPageSetupForm::TTodoPageSetupForm(QWidget* owner)
    : TPageSetupForm("TodoPageSetupForm", "TTodoPageSetupForm", owner) {
  addNameAndFilterBoxes();
}

// Differs from the other kinds only in the caption; loading and storing need no override, as the
// base class handles the name and filter boxes.
bool TTodoPageSetupForm::edit(DBPageProperties* properties) {
  setNameCaption(Texts::msg(220));
  return TPageSetupForm::edit(properties);
}

// Adds nothing but the four shared boxes to the common dialog.
TTimeSheetPageSetupForm::TTimeSheetPageSetupForm(QWidget* owner)
    : TPageSetupForm("TimeSheetPageSetupForm", "TTimeSheetPageSetupForm", owner) {
  addNameAndFilterBoxes();
}

bool TTimeSheetPageSetupForm::edit(DBPageProperties* properties) {
  setNameCaption(Texts::msg(221));
  return TPageSetupForm::edit(properties);
}
