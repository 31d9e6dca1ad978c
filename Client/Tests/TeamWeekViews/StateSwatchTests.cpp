// The options dialog's progress-state swatches show the colours the views
// paint with: on the Gantt page the chart's bar colours, on the task page
// the text colours of state-coloured task rows (black unless chosen).
#include "../OptionsApplied/OptionsAppliedFixture.h"

#include "CalendarGraph.h"
#include "Ui/PanelControls.h"
#include "Ui/QtConvert.h"

namespace team_week_swatches {

using namespace OptionsAppliedTest;

// The colour in the middle of a swatch as the dialog paints it.
Ui::Color shownColour(Ui::TPanel* panel) {
  const QImage image = panel->grab().toImage();
  return Ui::fromQRgb(image.pixel(image.width() / 2, image.height() / 2));
}

TEST_F(OptionsApplied, StateSwatchesShowTheColoursTheViewsPaint) {
  // One row text colour chosen, the others as a new profile has them.
  constexpr Ui::Color kTeal = 0x808000;
  inBlock([&] { display().taskStateColours()[3] = kTeal; });
  const CalendarGraph::StateColorTable bars = CalendarGraph::stateColorTable();
  options([&](TOptionsForm& form) {
    form.PageControl1->setCurrentIndex(1);
    for (int page = 0; page < form.PageControl2->count(); ++page) {
      form.PageControl2->setCurrentIndex(page);
      form.grab().save(QString::fromStdString(std::string(TOLM_TEST_OUTPUT_DIR) + "/team_week_options_states_" +
                                              std::to_string(page) + ".png"));
    }
    for (std::uint32_t i = 0; i < DisplayOptions::kStateCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(shownColour(form.Gp[i]), bars[i]);
      EXPECT_EQ(shownColour(form.TP[i]), i == 3 ? kTeal : Ui::Color(0));
    }
    form.CancelBtn->click();
  });
}

}  // namespace team_week_swatches
