// The commands of the detail layout designer on the layout itself: adding,
// replacing and removing details, the layout size, placing details and
// decorations on the design surface and writing back what the mouse moved.
// Each change runs in one client transaction block. Positions here are
// layout positions (relative to the layout origin).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class AccountExtraParamDescr;
class AccountExtraParamDescrList;
class CustomDetailDecoration;

namespace DetailLayout {

// The layout whose kind a main-window action designs.
enum class LayoutKind { User, Project, Task };

// Tools of the design surface's toolbar: 0 to 6 a detail of that type.
constexpr int kNoTool = -1;
constexpr int kLineTool = 7;
constexpr int kLabelTool = 8;
constexpr int kDetailTypeCount = 7;

// The built-in names of the detail types (the item editor's type box
// gives the translated ones); "" outside 0 to 6.
const char* defaultTypeName(int type);

// Where Add puts a new detail: 8 below the detail with the greatest top
// above 5 (the first one of a tie), else 13.
int nextTop(const AccountExtraParamDescrList* list);
// "Detail" and the number of details plus 1.
std::string newDetailName(std::uint32_t detailCount);

// The window library's decimal conversion: optional blanks and sign, then
// digits, within 32 bits; std::invalid_argument with the standard message
// otherwise.
std::int32_t toDecimal(std::string_view text);

// Add: a "String" detail 150 x 21 at (100, top), caption at 10.
AccountExtraParamDescr* addDetail(AccountExtraParamDescrList* list, std::int32_t top);
// Add cancelled in the item editor: the last detail goes again.
void dropLastDetail(AccountExtraParamDescrList* list);
// A detail whose type changed so that its values are given up: a copy with
// a new id goes to the end, the old one is removed. Null for a bad row.
AccountExtraParamDescr* replaceDetail(AccountExtraParamDescrList* list, int row);
// Nothing for a row outside the list.
void removeDetail(AccountExtraParamDescrList* list, int row);
// Both texts are converted before either is stored.
void setLayoutSize(AccountExtraParamDescrList* list, std::string_view widthText, std::string_view heightText);

// A detail placed with a tool: its control at (left, top), its caption 50
// to the left; 15 x 15 for a check box, 150 x 50 for a simple text, else
// 150 x 21.
AccountExtraParamDescr* placeDetail(AccountExtraParamDescrList* list, int type, std::int32_t left, std::int32_t top);
// A line (150 x 2, horizontal) or a text label ("Label" and the number of
// decorations before it, 150 x 21).
CustomDetailDecoration* placeDecoration(AccountExtraParamDescrList* list, int tool, std::int32_t left,
                                        std::int32_t top);

struct DecorationGeometry {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool vertical = false;
  std::string text;
};
// Nothing for an index outside the decorations.
void storeDecoration(AccountExtraParamDescrList* list, int index, const DecorationGeometry& g);

struct DetailGeometry {
  std::int32_t left = 0, top = 0, width = 0, height = 0, labelLeft = 0;
};
void storeDetailGeometry(AccountExtraParamDescrList* list, int row, const DetailGeometry& g);

// Removes and destroys the decoration; nothing for a bad index.
void removeDecoration(AccountExtraParamDescrList* list, int index);

}  // namespace DetailLayout
