/*
 * Wraps a line edit that is created late, on the first attach(). Text, bounds, look and visibility
 * are kept in fields, so the setters work before that and attach() hands the stored values over.
 * Afterwards the control's own text counts, and its keys and mouse presses go to the handlers
 * before the usual editing. Either side may be destroyed first: the control belongs to its Qt
 * parent, and each destructor cuts the link to the other.
 */
#include "TreeGridEditor.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

#include "Ui/QtConvert.h"
#include "Ui/QtInput.h"

class TreeGridEditor::Edit final : public QLineEdit {
public:
  Edit(QWidget* parent, TreeGridEditor& owner, Handlers handlers)
      : QLineEdit(parent), fOwner(&owner), fHandlers(std::move(handlers)) {
    setFrame(false);
    setObjectName("TreeGridEditor");
    // An explicit hide keeps Qt from showing this child together with its parent.
    hide();
  }
  // Runs also when the Qt parent deletes its children; the owner then falls back on its stored
  // fields.
  ~Edit() override {
    if (fOwner) fOwner->fEdit = nullptr;
  }
  void detach() { fOwner = nullptr; }

protected:
  void keyPressEvent(QKeyEvent* e) override {
    int key = Ui::toVirtualKey(e);
    if (key && fHandlers.keyDown) {
      // The handler may end up destroying this widget, so no member is touched afterwards unless
      // the guard still holds.
      QPointer<Edit> self(this);
      if (fHandlers.keyDown(key)) return;
      if (!self) return;
    }
    // Backspace is a character to the filter, as the window system sends it.
    char32_t ch = 0;
    if (key == Ui::Keys::Back) ch = 8;
    else if (!e->text().isEmpty()) ch = e->text().toUcs4().value(0);
    // Keys without a character, such as the arrows, leave ch at 0 and skip the filter.
    if (ch && fHandlers.accepts && !fHandlers.accepts(ch)) return;
    QLineEdit::keyPressEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton && fHandlers.rightPress) {
      fHandlers.rightPress();
      return;
    }
    QLineEdit::mousePressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (fHandlers.dblClick) {
      fHandlers.dblClick();
      return;
    }
    QLineEdit::mouseDoubleClickEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    // The base class goes first, as it may set a selection of its own that the lines below must
    // override.
    QLineEdit::focusInEvent(e);
    if (fOwner && fOwner->fSelectAllOnFocus) selectAll();
    else end(false);
  }

private:
  TreeGridEditor* fOwner;
  Handlers fHandlers;
};

TreeGridEditor::TreeGridEditor() = default;

TreeGridEditor::~TreeGridEditor() {
  if (fEdit) {
    // Detached first, so that the control's destructor does not write into the object being
    // destroyed.
    fEdit->detach();
    delete fEdit;
  }
}

void TreeGridEditor::attach(QWidget* parent, Handlers handlers) {
  // The first parent and handlers stay for the control's lifetime; later calls change nothing.
  if (fEdit) return;
  fEdit = new Edit(parent, *this, std::move(handlers));
  fEdit->setText(Ui::toQString(fText));
  setBounds(fBounds);
  setLook(fBackground, fFont);
  if (fVisible) fEdit->show();
}

QLineEdit* TreeGridEditor::lineEdit() const { return fEdit; }

std::string TreeGridEditor::text() const { return fEdit ? fEdit->text().toStdString() : fText; }

void TreeGridEditor::setText(const std::string& text) {
  fText = text;
  if (fEdit) fEdit->setText(Ui::toQString(text));
}

bool TreeGridEditor::visible() const { return fVisible; }

void TreeGridEditor::show() {
  fVisible = true;
  if (fEdit) fEdit->show();
}

void TreeGridEditor::hide() {
  // Saved so that text() still answers if the control is destroyed later.
  if (fEdit) fText = fEdit->text().toStdString();
  fVisible = false;
  if (fEdit) fEdit->hide();
}

void TreeGridEditor::setBounds(const Ui::Rect& r) {
  fBounds = r;
  if (fEdit) fEdit->setGeometry(Ui::toQRect(r));
}

void TreeGridEditor::setLook(Ui::Color background, const Ui::Font& font) {
  fBackground = background;
  fFont = font;
  if (!fEdit) return;
  QPalette p = fEdit->palette();
  p.setColor(QPalette::Base, Ui::toQColor(background));
  p.setColor(QPalette::Text, Ui::toQColor(font.color));
  fEdit->setPalette(p);
  QFont f(Ui::toQString(font.name));
  // A negative height is the character height in pixels, so -16 gives 16. A positive one is scaled
  // to three quarters, so 16 gives 12. The floor of 1 is for Qt, which rejects a pixel size of
  // zero.
  f.setPixelSize(font.height < 0 ? -font.height : std::max(1, font.height * 3 / 4));
  f.setBold(font.style & Ui::fsBold);
  f.setItalic(font.style & Ui::fsItalic);
  f.setUnderline(font.style & Ui::fsUnderline);
  f.setStrikeOut(font.style & Ui::fsStrikeOut);
  fEdit->setFont(f);
}

void TreeGridEditor::setFocus() {
  if (fEdit) fEdit->setFocus(Qt::OtherFocusReason);
}

void TreeGridEditor::caretToEnd() {
  if (fEdit) fEdit->end(false);
}
