// The calculated column dialog: caption, width and a formula typed or put
// together from the report's column identifiers and + - * /.
#pragma once

#include <QPointer>
#include <string>

#include "ColumnsModel.h"
#include "Ui/Form.h"

namespace Ui {
class TButton;
class TEdit;
class TListView;
class TStatusBar;
class TUpDown;
}  // namespace Ui

class TCreateFormulaForm final : public Ui::Form {
public:
  explicit TCreateFormulaForm(QWidget* parent = nullptr);

  // Set by the designer: the column being edited (null for a new one), its
  // stored formula, and the names formulas are resolved with.
  const ReportDesignDialogs::ColAtr* fEditedItem = nullptr;
  std::string fStoredFormula;
  ReportFieldNames fNames;

  // The identifier list: caption and identifier of each column offered.
  void clearIdentifiers();
  void addIdentifier(const ReportDesignDialogs::ColAtr& column);

  Ui::TEdit* CaptionEdit = nullptr;
  Ui::TEdit* WidhtEdit = nullptr;
  Ui::TUpDown* UpDown1 = nullptr;  // steps the width, 0 to 100
  Ui::TEdit* FormulaEdit = nullptr;
  Ui::TButton* BitBtn1 = nullptr;
  Ui::TButton* BitBtn2 = nullptr;
  Ui::TButton* BitBtn3 = nullptr;
  Ui::TButton* BitBtn4 = nullptr;
  Ui::TButton* BitBtn5 = nullptr;
  Ui::TButton* AddBtn = nullptr;
  Ui::TListView* ColLV = nullptr;
  Ui::TButton* OKBtn = nullptr;
  Ui::TButton* CancelBtn = nullptr;
  Ui::TStatusBar* StatusBar1 = nullptr;

  void FormShow();
  void FormClose();
  void appendOperator(char op);
  void AddBtnClick();
  void BitBtn5Click();
  void OKBtnClick();
  void FormulaEditChange();

protected:
  void formShow() override {
    FormShow();
    Ui::Form::formShow();
  }
  void formClose(Ui::CloseAction& action) override;
};

extern QPointer<TCreateFormulaForm> CreateFormulaForm;
