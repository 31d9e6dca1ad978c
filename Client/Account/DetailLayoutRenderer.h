// The entry controls of a custom-detail layout: for every detail a caption
// and the input control of its type at the stored positions, and the
// layout's lines and text labels. The user, project and task information
// dialogs build their detail areas with it and read and write the values
// through it. Controls are children of the given area and are destroyed on
// the next build, by clear() and with the renderer.
#pragma once

#include <QPointer>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "_polyvar.h"

class AccountExtraParamDescr;
class AccountExtraParamDescrList;
class DbCustomDetails;
class QLabel;
class QString;
class QWidget;
namespace Vexil::Odb {
class OdbStorage;
}

// A Numeric detail's text as the dialogs check and store it: trimmed, an
// empty text is 0; a sign, digits, a '.' and an exponent, nothing else (no
// group separators); none for anything else or a number beyond a double.
std::optional<double> numericDetailValue(const QString& text);
// The conversion error the dialogs show for such a text.
std::string notANumberMessage(const std::string& text);

class DetailLayoutRenderer {
public:
  explicit DetailLayoutRenderer(QWidget* area);
  ~DetailLayoutRenderer();
  DetailLayoutRenderer(const DetailLayoutRenderer&) = delete;
  DetailLayoutRenderer& operator=(const DetailLayoutRenderer&) = delete;

  // Replaces the controls by those of the layout (none for null).
  void build(const AccountExtraParamDescrList* layout);
  void clear();

  int detailCount() const { return static_cast<int>(fDetails.size()); }
  // The descriptor of detail i now; null once it is gone from the database.
  AccountExtraParamDescr* descriptor(int i) const;
  QWidget* control(int i) const;
  QLabel* caption(int i) const;
  int decorationCount() const { return static_cast<int>(fDecorations.size()); }
  QWidget* decoration(int i) const;
  // The stored layout size: the size of the area that shows the details.
  QSize layoutSize() const { return fLayoutSize; }

  // The value of detail i by its type: text (String, Simple Text), the item
  // index as a 64-bit integer (Pop-up List), a boolean (Check Box), a date
  // (Pop-up Date Calendar; throws std::invalid_argument for a text that is
  // no date), the time of day on day 0 of the window library's dates (Time
  // Picker), a double, 0 when the text is no number (Numeric). An empty
  // date edit is the zero date, which shows empty again.
  Vexil::Containers::PolyVar value(int i) const;
  void setValue(int i, const Vexil::Containers::PolyVar& v);
  // Fills the controls from stored values; details without one keep their
  // empty state.
  void loadValues(DbCustomDetails& values);
  // Stores every control's value (inside the caller's transaction block);
  // the descriptors are found again by id, so a retried block skips one
  // another user removed meanwhile.
  void storeValues(DbCustomDetails& values) const;
  // The Numeric texts as OK takes them: trimmed, an empty one set to "0".
  // The index of the first that is no number, else -1.
  int normaliseNumericDetails();

private:
  struct Detail {
    std::uint32_t descrId;
    int type;
    QPointer<QLabel> caption;
    QPointer<QWidget> control;
  };
  QWidget* fArea;
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  std::vector<Detail> fDetails;
  std::vector<QPointer<QWidget>> fDecorations;
  QSize fLayoutSize;
};

// Places a detail's caption at (labelLeft, top + 3) with word wrap; a
// caption that would run into its control to the right wraps within the
// room before it.
void placeDetailCaption(QLabel* caption, int labelLeft, int top, int controlLeft);
