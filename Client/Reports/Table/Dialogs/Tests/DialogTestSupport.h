// The report fixture with the table report dialogs made, for the dialog
// tests: each suite derives its own fixture class so that its tests are
// named after the dialog they test.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>

#include "AddSubItemForm.h"
#include "CreateFormulaForm.h"
#include "DbReport.h"
#include "NewReportDesignForm.h"
#include "ReportDesignListForm.h"
#include "ReportFixtureTest.h"
#include "ReportIterator.h"
#include "ReportPrepareForm.h"
#include "SelectReportStructuresForm.h"
#include "SelectReportUsersForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/HeaderControl.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"

namespace DialogTest {

class DialogFixture : public ReportTest::ReportFixtureTest {
protected:
  void SetUp() override {
    ReportTest::ReportFixtureTest::SetUp();
    AddSubItemForm = new TAddSubItemForm();
    CreateFormulaForm = new TCreateFormulaForm();
    NewReportDesignForm = new TNewReportDesignForm();
    ReportDesignListForm = new TReportDesignListForm();
    ReportPrepareForm = new TReportPrepareForm();
    SelectReportUsersForm = new TSelectReportUsersForm();
    SelectReportStructuresForm = new TSelectReportStructuresForm();
  }
  void TearDown() override {
    delete AddSubItemForm;
    delete CreateFormulaForm;
    delete NewReportDesignForm;
    delete ReportDesignListForm;
    delete ReportPrepareForm;
    delete SelectReportUsersForm;
    delete SelectReportStructuresForm;
    ReportTest::ReportFixtureTest::TearDown();
  }

  IterReportDesignList* designs() const { return dynamic_cast<IterReportDesignList*>(root->common()->iterReportDesigns()); }

  // A design of the fixture's list made here (not listed), inside a block.
  IterReportDesign* newDesign() {
    IterReportDesign* d = nullptr;
    inBlock([&] { d = new (storage.get()) IterReportDesign(designs()->groupId()); });
    return d;
  }
};

// Runs `act` on the form once it is shown modally, then closes it with `result`.
inline void whenShown(Ui::Form& form, std::function<void()> act, Ui::ModalResult result) {
  form.OnShow = [&form, act = std::move(act), result] {
    QTimer::singleShot(0, &form, [&form, act, result] {
      if (act) act();
      form.setModalResult(result);
    });
  };
}

inline BaseRepIter* level(std::uint16_t index) { return dynamic_cast<BaseRepIter*>(iterClassAt(index)); }

}  // namespace DialogTest

using DialogTest::whenShown;
