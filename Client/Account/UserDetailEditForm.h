// TUserDetailEditForm ("Detail Editing"): edits one detail of a custom-detail
// layout: its name, type, control size and position and, for a pop-up list,
// its choices. The designer sets fDescr and fEditing, shows it modally and
// reads the result and fTypeChanged. Its type box also gives the designer
// the (translated) type names.
#pragma once

#include <QPointer>
#include <QString>

#include "Ui/Form.h"

class AccountExtraParamDescr;

namespace Ui {
class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TMemo;
class TUpDown;
}  // namespace Ui

class TUserDetailEditForm final : public Ui::Form {
public:
  explicit TUserDetailEditForm(QWidget* parent = nullptr);
  ~TUserDetailEditForm() override;

  // The name of type code `type` as the type box shows it.
  QString typeName(int type) const;

  void FormShow();
  void TypeCBChange();
  void OKBtnClick();

  AccountExtraParamDescr* fDescr = nullptr;
  bool fEditing = false;
  int fOriginalType = 0;
  bool fTypeChanged = false;

  Ui::TLabel* Label1;
  Ui::TEdit* NameEdit;
  Ui::TLabel* Label2;
  Ui::TComboBox* TypeCB;
  Ui::TLabel* Label3;
  Ui::TEdit* WidthEdit;
  Ui::TUpDown* UpDown1;
  Ui::TLabel* Label4;
  Ui::TEdit* HeightEdit;
  Ui::TUpDown* UpDown2;
  Ui::TLabel* Label5;
  Ui::TEdit* TopEdit;
  Ui::TUpDown* UpDown3;
  Ui::TLabel* Label6;
  Ui::TEdit* LeftEdit;
  Ui::TUpDown* UpDown4;
  Ui::TMemo* Memo1;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;

protected:
  void formShow() override;

private:
  bool fLoading = false;
};

// The one editor of the program run, created with the other dialogs.
extern QPointer<TUserDetailEditForm> UserDetailEditForm;
