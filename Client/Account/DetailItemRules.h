// The rules of the detail item editor without widgets: how the controls
// follow the chosen type, when a type change needs the warning, and the
// writing of the detail.
#pragma once

#include <optional>
#include <string>
#include <vector>

class AccountExtraParamDescr;

namespace DetailItem {

// The arrow buttons' range; typing is not limited.
constexpr int kStepMin = 0;
constexpr int kStepMax = 400;

struct TypePresentation {
  bool choicesVisible = false;
  bool widthEnabled = true;
  bool heightEnabled = false;
  // Texts the size boxes get; none leaves a box as it is.
  std::optional<std::string> widthText;
  std::optional<std::string> heightText;
};
TypePresentation presentationOf(int type);

// An existing detail changing to a type whose stored values cannot be kept
// (anything but String <-> Simple Text) asks first.
bool needsTypeWarning(bool editing, int originalType, int newType);

struct Fields {
  std::string name;
  int type = 0;
  std::string width, height, top, left;
  std::vector<std::string> choices;
};

// The choices of the detail, one per line of the editor's list.
std::vector<std::string> choicesOf(const AccountExtraParamDescr* descr);
// Writes the fields in one client transaction block. Every number is
// converted first, so a bad one (std::invalid_argument) leaves the detail
// untouched.
void writeDetail(AccountExtraParamDescr* descr, const Fields& fields);

}  // namespace DetailItem
