// "Document Properties": the name, reference and description of one
// document, editable, with its version, type and status shown. A read-only
// showing (an attached document, or no write right) leaves only Cancel and
// Help usable.
#pragma once

#include <QPointer>
#include <cstdint>

#include "Ui/Form.h"

class TaskDocument;
namespace Vexil::Odb {
class OdbStorage;
}
namespace Ui {
class TBitBtn;
class TButton;
class TEdit;
class TLabel;
class TMemo;
}  // namespace Ui

class TDocPropertiesForm : public Ui::Form {
public:
  explicit TDocPropertiesForm(QWidget* parent = nullptr);

  // Set by the caller before showing. The document is held by id and
  // looked up at every use: synchronisation may remove it while the dialog
  // is open.
  void setDocument(TaskDocument* document);
  // The document now; null when none was set or it is gone.
  TaskDocument* document() const;
  bool readOnly = false;
  // Some field changed since the dialog was filled.
  bool modified = false;

  void fill();
  void BitBtn1Click();

  Ui::TLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
  Ui::TEdit *NameEdit, *TypeEdit, *VersionEdit, *StatusEdit, *RefEdit;
  Ui::TMemo* DescriptionMemo;
  Ui::TBitBtn* BitBtn1;
  Ui::TButton *CancelBtn, *HelpBtn;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;

private:
  std::uint32_t fDocumentId = 0;
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  bool fFilling = false;
};

extern QPointer<TDocPropertiesForm> DocPropertiesForm;
