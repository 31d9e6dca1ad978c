/*
 * Checks how a Form opens, closes and takes its captions from a translator. TGetSizeForm gives its
 * buttons modal results, counts the show and close hooks and can refuse to close. The modal tests
 * queue their clicks before calling showModal, because that call returns only when the form has
 * closed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "Ui/Application.h"
#include "Ui/Form.h"

using namespace Ui;

namespace form_tests {

class TGetSizeForm : public Form {
public:
  TGetSizeForm() : Form("TGetSizeForm") {
    setWindowTitle("Size");
    WidthLabel = new QLabel("Width", this);
    // Translators are asked by object name, so a control needs one to be translated.
    WidthLabel->setObjectName("WidthLabel");
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    setButtonResult(OKBtn, ModalResult::Ok);
    setButtonResult(CancelBtn, ModalResult::Cancel);
  }
  QLabel* WidthLabel;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  int shows = 0;
  int closes = 0;
  bool allowClose = true;

protected:
  void formShow() override { ++shows; }
  void formClose(CloseAction& a) override {
    ++closes;
    Form::formClose(a);
  }
  bool formCloseQuery() override { return allowClose; }
};

class Forms : public ::testing::Test {
protected:
  void SetUp() override { ensureApplication(); }
  void TearDown() override { setCaptionTranslator(nullptr); }
};

}  // namespace form_tests
using namespace form_tests;

TEST_F(Forms, ShowModalReturnsTheResultOfTheButton) {
  TGetSizeForm form;
  // A zero timer fires once the modal event loop runs, when the form is already up.
  QTimer::singleShot(0, &form, [&] { form.OKBtn->click(); });
  EXPECT_EQ(form.showModal(), ModalResult::Ok);
  EXPECT_EQ(form.shows, 1);
  EXPECT_EQ(form.closes, 1);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(Forms, ClosingAModalFormGivesCancelAndCloseQueryCanRefuse) {
  TGetSizeForm form;
  form.allowClose = false;
  QTimer::singleShot(0, &form, [&] {
    form.OKBtn->click();  // refused
    EXPECT_TRUE(form.isVisible());
    // The refused click must not leave Ok behind. The later close then gives Cancel, not the
    // result of the earlier click.
    EXPECT_EQ(form.modalResult(), ModalResult::None);
    form.allowClose = true;
    form.close();
  });
  EXPECT_EQ(form.showModal(), ModalResult::Cancel);
}

TEST_F(Forms, CaptionsAreTranslatedByControlName) {
  setCaptionTranslator([](std::string_view form, std::string_view control, std::string& text) {
    if (form != "TGetSizeForm") return false;
    if (control == "WidthLabel") text = "Breite";
    else if (control == "TGetSizeForm") text = "Größe";
    else return false;
    return true;
  });
  TGetSizeForm form;
  form.showForm();
  EXPECT_EQ(form.WidthLabel->text(), "Breite");
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Größe"));
  EXPECT_EQ(form.OKBtn->text(), "OK") << "no translation keeps the designed text";
  EXPECT_EQ(form.shows, 1);
  form.close();
}
