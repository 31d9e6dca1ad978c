// TIconsEdit: the image lists that the client's windows, providers and
// reports share. Person icons are composed once per account or group colour
// and cached (every composition appends three images to each of DImList,
// LargDList and TempDList, so one index serves all three); Imd is Ims with
// the seven level images tinted in the user's level colours.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ImageTint.h"
#include "Ui/ImageList.h"

class Account;
class AccountGroup;
class DisplayOptions;
class QIcon;
class QImage;
class TaskAssignment;

class TIconsEdit {
public:
  TIconsEdit();
  ~TIconsEdit();
  TIconsEdit(const TIconsEdit&) = delete;
  TIconsEdit& operator=(const TIconsEdit&) = delete;

  // Index of the account's person icon; variant 0 plain, 1 assigned,
  // 2 disabled (always 2 for a disabled account with markDisabled). An
  // account without a colour of its own shows its leading group's icon;
  // -1 when it has no group either.
  int getAccountImageIndex(const Account* account, bool markDisabled, int variant);
  // -1 for no group.
  int getGroupImageIndex(const AccountGroup* group, int variant);
  // The next request composes anew (after a colour change); the old images
  // stay in the lists unused.
  void forgetGroupImage(const AccountGroup* group);
  void forgetAccountImage(const Account* account);

  // Rebuilds Imd from Ims; missing level colours repeat the last defined one.
  void applyLevelColours(const std::vector<std::uint32_t>& levelColours);
  // The same with the display options' level colours (white without options).
  void applyLevelColours(const DisplayOptions* options);
  // The level colour i (0 to 6) used by the last applyLevelColours.
  std::uint32_t levelColour(int i) const;

  // The bitmap cleared to its fill colour and the image drawn into it.
  void getMultiImage(QImage& bitmap, int index, std::uint32_t fill = 0xFFFFFF) const;
  void getAccountBitmap(QImage& bitmap, const Account* account, std::uint32_t fill = 0xFFFFFF);
  void getAssignmentBitmap(QImage& bitmap, const TaskAssignment* assignment, std::uint32_t fill = 0xFFFFFF);

  Ui::ImageList SImList{18, 16};
  Ui::ImageList DImList{18, 16};
  Ui::ImageList LargSList{32, 32};
  Ui::ImageList LargDList{32, 32};
  Ui::ImageList TempSList{22, 16};
  Ui::ImageList TempDList{22, 16};
  Ui::ImageList MultiImageList{18, 16};
  Ui::ImageList Ims{18, 16};
  Ui::ImageList Imd{18, 16};
  Ui::ImageList TodoTshIL{16, 16};

private:
  void composeImages(std::uint32_t colour);
  void drawInto(QImage& bitmap, const Ui::ImageList& list, int index, std::uint32_t fill) const;

  ImageTint::Ramp fRampA{};
  ImageTint::Ramp fRampB{};
  // Keyed by object id: an object's address may be reused after it goes.
  std::map<std::uint32_t, int> fGroupImages;
  std::map<std::uint32_t, int> fAccountImages;
  std::vector<std::uint32_t> fLevelColours;
  // The templates as drawn (the lists hand out masked copies).
  std::vector<QImage> fSmall, fLarge, fWide, fLevelSource;
};

// The one instance of the running client, created at start-up.
extern TIconsEdit* IconsEdit;

// The account's person icon for a list row (disabled accounts marked);
// empty without the shared icons or a picture for the account.
QIcon accountRowIcon(const Account* account);
