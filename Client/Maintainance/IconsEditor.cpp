/*
 * Fills the shared image lists from the drawn artwork and hands out indexes and bitmaps. A request
 * for a person icon looks up the owner's id in a cache; on a miss the grey templates are tinted in
 * the owner's colour and appended to three lists at once, and the first new index is remembered.
 * The level list is instead rebuilt as a whole whenever the level colours are applied, and it is
 * empty before that. Colour changes are not noticed here: the caller has to forget the cached
 * entry or apply the level colours again.
 */
#include "IconsEditor.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "DbAccounts.h"
#include "ProjectModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DisplayOptions.h"
#include "IconArtwork.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

TIconsEdit* IconsEdit = nullptr;

QIcon accountRowIcon(const Account* account) {
  // Asking for the index may compose the icons first, so this can add images to the shared lists.
  const int image = IconsEdit && account ? IconsEdit->getAccountImageIndex(account, true, 0) : -1;
  return image >= 0 ? QIcon(QPixmap::fromImage(IconsEdit->DImList.image(image))) : QIcon();
}

namespace {

// These two must match the order in IconArtwork::levelImageSet, where 17 other pictures come
// before the seven level images.
constexpr int kFirstLevelImage = 17;
constexpr int kLevelImageCount = 7;

// Red is in the lowest byte: 0x0000FF gives QColor(255, 0, 0).
QColor fromColour(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

TIconsEdit::TIconsEdit()
    : fSmall(IconArtwork::smallPersonTemplates()),
      fLarge(IconArtwork::largePersonTemplates()),
      fWide(IconArtwork::widePersonTemplates()),
      fLevelSource(IconArtwork::levelImageSet()) {
  // The lists for composed icons stay empty here; they grow when an account or group is first
  // asked for.
  for (const QImage& image : fSmall) SImList.addMasked(image);
  for (const QImage& image : fLarge) LargSList.addMasked(image);
  for (const QImage& image : fWide) TempSList.addMasked(image);
  for (const QImage& image : IconArtwork::reportImages()) MultiImageList.addMasked(image);
  for (const QImage& image : fLevelSource) Ims.addMasked(image);
  for (const QImage& image : IconArtwork::todoTimesheetImages()) TodoTshIL.addMasked(image);
  // Seven whites, so that levelColour has an answer before any colours are applied.
  fLevelColours = ImageTint::sevenLevelColours({});
}

TIconsEdit::~TIconsEdit() = default;

// Adds exactly three images to each of the three lists. They must grow in step, because callers
// take the index from DImList and use it for the other two as well.
void TIconsEdit::composeImages(std::uint32_t colour) {
  fRampA = ImageTint::colourRamp(colour);
  for (int v = 0; v < 3; ++v) {
    // A copy: tinting it leaves the grey template ready for the next colour.
    QImage picture = fSmall[std::size_t(v)];
    ImageTint::tintMasked(picture, fSmall[std::size_t(v + 3)], fRampA);
    DImList.addMasked(picture);

    picture = fLarge[std::size_t(v)];
    // The large templates have a single mask, at index 3, for all variants.
    ImageTint::tintMasked(picture, fLarge[3], fRampA);
    LargDList.addMasked(picture);

    picture = fWide[std::size_t(v)];
    ImageTint::tintMasked(picture, fWide[std::size_t(v + 3)], fRampA);
    TempDList.addMasked(picture);
  }
}

int TIconsEdit::getAccountImageIndex(const Account* account, bool markDisabled, int variant) {
  if (!account) return -1;
  // Disabled wins over the requested variant, so a disabled assignee shows the slash and not the
  // tick.
  if (markDisabled && account->isDisabled()) variant = 2;
  if (!account->hasSpecificColour()) {
    // The variant is added only after the check. Passing it on and adding it to a -1 would turn
    // "no image" into index 0, somebody else's icon.
    const int group = getGroupImageIndex(account->leadingGroup(), 0);
    return group < 0 ? -1 : group + variant;
  }
  auto it = fAccountImages.find(account->getId());
  if (it == fAccountImages.end()) {
    // The count is read before composing and is therefore the index of the first new image. The
    // second colour composed gets 3, and its variants are 3, 4 and 5.
    it = fAccountImages.emplace(account->getId(), DImList.count()).first;
    composeImages(account->colour());
  }
  return it->second + variant;
}

int TIconsEdit::getGroupImageIndex(const AccountGroup* group, int variant) {
  if (!group) return -1;
  auto it = fGroupImages.find(group->getId());
  if (it == fGroupImages.end()) {
    it = fGroupImages.emplace(group->getId(), DImList.count()).first;
    composeImages(group->colour());
  }
  return it->second + variant;
}

void TIconsEdit::forgetGroupImage(const AccountGroup* group) {
  // Only the cache entry goes. Indexes already handed out keep pointing at the old pictures.
  if (group) fGroupImages.erase(group->getId());
}

void TIconsEdit::forgetAccountImage(const Account* account) {
  if (account) fAccountImages.erase(account->getId());
}

void TIconsEdit::applyLevelColours(const std::vector<std::uint32_t>& levelColours) {
  fLevelColours = ImageTint::sevenLevelColours(levelColours);
  // Clearing first keeps the indexes of Imd equal to those of Ims, however often colours are
  // applied.
  Imd.clear();
  for (int i = 0; i < int(fLevelSource.size()); ++i) {
    QImage bitmap = fLevelSource[std::size_t(i)];
    if (i >= kFirstLevelImage && i < kFirstLevelImage + kLevelImageCount) {
      // Image 19, for example, takes level colour 2.
      fRampB = ImageTint::colourRamp(fLevelColours[std::size_t(i - kFirstLevelImage)]);
      ImageTint::tintMidTones(bitmap, fRampB);
    }
    Imd.addMasked(bitmap);
  }
}

void TIconsEdit::applyLevelColours(const DisplayOptions* options) {
  std::vector<std::uint32_t> colours;
  if (options) {
    const auto& defined = options->levelColours();
    for (std::uint32_t i = 0; i < defined.size(); ++i) colours.push_back(defined[i]);
  }
  applyLevelColours(colours);
}

std::uint32_t TIconsEdit::levelColour(int i) const {
  // An index outside 0 to 6, negative ones included, yields the last colour. The vector always
  // holds seven entries, so back() is valid.
  return i >= 0 && i < int(fLevelColours.size()) ? fLevelColours[std::size_t(i)] : fLevelColours.back();
}

void TIconsEdit::drawInto(QImage& bitmap, const Ui::ImageList& list, int index, std::uint32_t fill) const {
  // Only a null bitmap takes the list's image size; an existing one keeps its own.
  if (bitmap.isNull()) bitmap = QImage(list.width(), list.height(), QImage::Format_RGB32);
  bitmap.fill(fromColour(fill));
  QPainter painter(&bitmap);
  list.draw(painter, index, 0, 0);
}

void TIconsEdit::getMultiImage(QImage& bitmap, int index, std::uint32_t fill) const {
  drawInto(bitmap, MultiImageList, index, fill);
}

void TIconsEdit::getAccountBitmap(QImage& bitmap, const Account* account, std::uint32_t fill) {
  drawInto(bitmap, DImList, getAccountImageIndex(account, true, 0), fill);
}

void TIconsEdit::getAssignmentBitmap(QImage& bitmap, const TaskAssignment* assignment, std::uint32_t fill) {
  // An assignee that is not an Account gives null here, and with it index -1.
  const auto* account = assignment ? dynamic_cast<const Account*>(assignment->account()) : nullptr;
  drawInto(bitmap, DImList, getAccountImageIndex(account, true, 1), fill);
}
