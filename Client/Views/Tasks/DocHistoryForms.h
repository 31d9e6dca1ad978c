// "Documents History" (every revision of one document, newest first) and
// "History Details..." (one revision, stepping to newer and older ones).
// Both only read the model.
#pragma once

#include <QPointer>

#include "Ui/Form.h"

class TaskDocument;

namespace Ui {
class TBevel;
class TBitBtn;
class TButton;
class TLabel;
class TListView;
class TMemo;
}  // namespace Ui

class THistoryDetailsForm final : public Ui::Form {
public:
  explicit THistoryDetailsForm(QWidget* parent = nullptr);
  ~THistoryDetailsForm() override;

  Ui::ModalResult execute(TaskDocument* document, int index);
  // execute's first half: the revision shown, the form not.
  void prepare(TaskDocument* document, int index);
  void showRevision(int index);
  int shownIndex() const { return fIndex; }

  void NextBtnClick();
  void OKBtnClick();  // "&Previous"

  Ui::TBevel* Bevel1;
  Ui::TLabel *Label8, *Label9, *Label10, *Label7, *Label11, *Label5;
  Ui::TLabel *Label1, *Label2, *Label3, *Label4, *Label6;
  Ui::TMemo* CommentMemo;
  Ui::TButton* CancelBtn;
  Ui::TButton* NextBtn;
  Ui::TButton* OKBtn;
  Ui::TButton* HelpBtn;

private:
  TaskDocument* fDocument = nullptr;
  int fIndex = 0;
};

class TDocHistoryForm final : public Ui::Form {
public:
  explicit TDocHistoryForm(QWidget* parent = nullptr);
  ~TDocHistoryForm() override;

  void showHistory(TaskDocument* document);
  // Fills without showing (showHistory's first half; tests picture it).
  void prepare(TaskDocument* document);
  void fillList();

  void DetailsActionExecute();
  void DetailsActionUpdate();

  Ui::TLabel *Label1, *DocLabel, *Label2, *ItemLabel;
  Ui::TBevel *Bevel1, *Bevel2;
  Ui::TListView* HistoryView;
  Ui::TBitBtn* CancelBtn;
  Ui::TBitBtn* DetailsBtn;
  Ui::TBitBtn* OKBtn;
  Ui::TBitBtn* HelpBtn;

private:
  TaskDocument* fDocument = nullptr;
};

extern QPointer<TDocHistoryForm> DocHistoryForm;
extern QPointer<THistoryDetailsForm> HistoryDetailsForm;
