// The shared image lists: person icons composed once per colour owner and
// served from the caches, the colour ramp, and the level images tinted with
// the user's level colours (also with fewer than seven defined).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "DbAccounts.h"
#include "DisplayOptions.h"
#include "IconsEditor.h"
#include "ImageTint.h"
#include "Ui/Color.h"
#include "Tests/Support/ModelTestSupport.h"
#include "Ui/Application.h"

using namespace ModelTest;

namespace {

constexpr std::uint32_t kRed = 0x0000FF;    // 0x00BBGGRR
constexpr std::uint32_t kGreen = 0x00A000;
// Red 0, green 64, blue 192: three different channels, so a mix-up of the byte order would show.
constexpr std::uint32_t kBlue = 0xC04000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// The expected values are converted here on their own, without help from the code under test.
QRgb asQRgb(std::uint32_t c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Counts exact matches that are fully opaque; a transparent pixel may still carry a colour and
// must not count.
int pixelsOf(const QImage& image, std::uint32_t colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) == 255 && (image.pixel(x, y) & 0xFFFFFF) == (asQRgb(colour) & 0xFFFFFF)) ++n;
  return n;
}

// Where the source level image is mid-grey the shown one has the colour;
// a white colour meets the white corner and shows as transparent there.
bool midGreyBecame(const QImage& source, const QImage& shown, std::uint32_t colour) {
  // Counts the mid-grey pixels met, so that an image without any cannot pass by default.
  int seen = 0;
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) {
      // Outline and shine are skipped; only the body has to take the exact level colour.
      if (source.pixel(x, y) != qRgb(128, 128, 128)) continue;
      ++seen;
      const QRgb p = shown.pixel(x, y);
      const bool transparentWhite = colour == 0xFFFFFF && qAlpha(p) == 0;
      if (!transparentWhite && (qAlpha(p) != 255 || (p & 0xFFFFFF) != (asQRgb(colour) & 0xFFFFFF))) return false;
    }
  return seen > 10;
}

// Both sides are brought to one format first, so that only the pixels decide and not the way they
// are stored.
bool samePixels(const QImage& a, const QImage& b) {
  return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

// Each test gets its own TIconsEdit with empty caches, so the expected indexes can be written as
// plain numbers: the first colour composed starts at 0, the next at 3.
class SharedImages : public ModelStoreTest {
protected:
  // Runs once, before the first fixture and its image lists are constructed.
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    // The base class goes first because the directory is created in its storage.
    ModelStoreTest::SetUp();
    directory = Accounts::createDirectory(storage.get());
  }
  // With ownColour false the colour is still stored but not used for the icon, which then comes
  // from the account's group.
  Account* account(const char* userId, std::uint32_t colour, bool ownColour = true) {
    Account* a = Account::create(directory, userId);
    EXPECT_TRUE(directory->addAccount(a));
    a->setColour(colour);
    a->setSpecificColour(ownColour);
    return a;
  }
  AccountGroup* group(const char* name, std::uint32_t colour) {
    auto* g = new (storage.get()) AccountGroup(directory, name);
    EXPECT_TRUE(directory->addGroup(g));
    g->setColour(colour);
    return g;
  }
  // n counts images and not colours: one composed colour makes three. Checking all three lists
  // shows that they grow in step.
  void expectComposedCounts(int n) {
    EXPECT_EQ(icons.DImList.count(), n);
    EXPECT_EQ(icons.LargDList.count(), n);
    EXPECT_EQ(icons.TempDList.count(), n);
  }

  Accounts* directory = nullptr;
  TIconsEdit icons;
};

TEST_F(SharedImages, TheListsHaveTheirSizesAndDesignCounts) {
  struct Row {
    const Ui::ImageList& list;
    int width, height, count;
  };
  // Six is three pictures and three masks, four is three pictures and one mask, and 29 is 17 + 7 +
  // 5. The lists with 0 are filled only on demand.
  const Row rows[] = {{icons.SImList, 18, 16, 6},        {icons.DImList, 18, 16, 0},  {icons.LargSList, 32, 32, 4},
                      {icons.LargDList, 32, 32, 0},      {icons.TempSList, 22, 16, 6}, {icons.TempDList, 22, 16, 0},
                      {icons.MultiImageList, 18, 16, 9}, {icons.Ims, 18, 16, 29},     {icons.Imd, 18, 16, 0},
                      {icons.TodoTshIL, 16, 16, 28}};
  for (const Row& r : rows) {
    EXPECT_EQ(r.list.width(), r.width);
    EXPECT_EQ(r.list.height(), r.height);
    EXPECT_EQ(r.list.count(), r.count);
  }
  // Every design image has a light transparent corner.
  for (const Ui::ImageList* list : {&icons.SImList, &icons.LargSList, &icons.TempSList, &icons.Ims})
    for (int i = 0; i < list->count(); ++i) EXPECT_EQ(qAlpha(list->image(i).pixel(0, 0)), 0) << i;
}

TEST_F(SharedImages, AnAccountIsComposedOnceAndForgettingComposesAnew) {
  Account* ann = account("ann", kRed);
  const int first = icons.getAccountImageIndex(ann, false, 0);
  EXPECT_EQ(first, 0);
  expectComposedCounts(3);
  // Another variant of the same account is a neighbour in the same set, so nothing new is
  // composed.
  EXPECT_EQ(icons.getAccountImageIndex(ann, false, 1), first + 1);
  EXPECT_EQ(icons.getAccountImageIndex(ann, false, 0), first);
  expectComposedCounts(3);
  // The icon shows the account's colour in all three sizes.
  EXPECT_GT(pixelsOf(icons.DImList.image(first), kRed), 10);
  // The large icon has many more body pixels, hence the higher bound.
  EXPECT_GT(pixelsOf(icons.LargDList.image(first), kRed), 40);
  // The third image of the set is the disabled variant; colour 0 is black.
  EXPECT_GT(pixelsOf(icons.TempDList.image(first + 2), 0), 0) << "the disabled variant's slash stays black";

  ann->setColour(kBlue);
  // The new colour alone changes nothing, because the cache is keyed by the account's id.
  EXPECT_EQ(icons.getAccountImageIndex(ann, false, 0), first) << "cached until forgotten";
  icons.forgetAccountImage(ann);
  const int again = icons.getAccountImageIndex(ann, false, 0);
  // The old set keeps 0 to 2, so the new one starts at 3 and the lists hold six images.
  EXPECT_EQ(again, 3);
  expectComposedCounts(6);
  EXPECT_GT(pixelsOf(icons.DImList.image(again), kBlue), 10);
  // No red left means that the icon was tinted from the grey template and not from the earlier red
  // one.
  EXPECT_EQ(pixelsOf(icons.DImList.image(again), kRed), 0);
}

TEST_F(SharedImages, ADisabledAccountGetsItsThirdVariantWhenMarked) {
  Account* bob = account("bob", kGreen);
  bob->setDisabled(true);
  for (int variant = 0; variant < 3; ++variant) {
    // With the mark, the requested variant is ignored: base 0 plus 2, whichever is asked for.
    EXPECT_EQ(icons.getAccountImageIndex(bob, true, variant), 2);
    // Without the mark, the account's disabled state plays no part.
    EXPECT_EQ(icons.getAccountImageIndex(bob, false, variant), variant);
  }
  // Six requests, but one composition.
  expectComposedCounts(3);
}

TEST_F(SharedImages, AnAccountWithoutItsOwnColourShowsItsGroupsIcon) {
  AccountGroup* crew = group("Crew", kBlue);
  Account* cid = account("cid", kRed, false);
  // Asked with variant 1 on purpose: adding it to the missing group's -1 would give 0.
  EXPECT_EQ(icons.getAccountImageIndex(cid, false, 1), -1) << "no group, no image";
  // A failed request must not leave images behind.
  EXPECT_EQ(icons.DImList.count(), 0);
  ASSERT_TRUE(cid->addGroup(crew));
  const int groupIndex = icons.getGroupImageIndex(crew, 0);
  // The account shares the group's set, shifted by its variant, and gets none of its own.
  EXPECT_EQ(icons.getAccountImageIndex(cid, false, 1), groupIndex + 1);
  // The account's stored colour has no effect while it does not use its own.
  cid->setColour(kGreen);
  EXPECT_EQ(icons.getAccountImageIndex(cid, false, 0), groupIndex);
  expectComposedCounts(3);
  EXPECT_EQ(icons.getGroupImageIndex(nullptr, 0), -1);
  EXPECT_EQ(icons.getAccountImageIndex(nullptr, false, 0), -1);
  // Using its own colour now composes the account's own icons.
  cid->setSpecificColour(true);
  // The group's set has 0 to 2, so the account's own set starts at 3.
  EXPECT_EQ(icons.getAccountImageIndex(cid, false, 0), 3);
  icons.forgetGroupImage(crew);
  // The forgotten group is composed again as the third set, 6 to 8, and variant 2 is its last
  // image.
  EXPECT_EQ(icons.getGroupImageIndex(crew, 2), 8);
}

TEST(ColourRamp, RunsFromBlackThroughTheColourToWhite) {
  // Black and white are the edge cases: for black the lower half stays black throughout, for white
  // the upper half stays white.
  for (std::uint32_t c : {kRed, kGreen, kBlue, 0x336699u, 0u, kWhite}) {
    const ImageTint::Ramp ramp = ImageTint::colourRamp(c);
    EXPECT_EQ(ramp[128], c);
    EXPECT_EQ(ramp[0], 0u);
    // Entries 0 and 128 are checked above; this loop covers 1 to 127 and 129 to 255, a pair at a
    // time.
    for (int i = 1; i < 128; ++i) {
      // Each channel runs on its own scale, with the same truncating division as the ramp.
      for (int shift : {0, 8, 16}) {
        const int channel = int((c >> shift) & 0xFF);
        EXPECT_EQ(int((ramp[std::size_t(128 - i)] >> shift) & 0xFF), channel - channel * i / 128);
        EXPECT_EQ(int((ramp[std::size_t(128 + i)] >> shift) & 0xFF), channel + (255 - channel) * i / 128);
      }
    }
  }
}

TEST(ColourRamp, ASystemColourTintsAsTheDesktopShowsIt) {
  // A new level's window colour is white on the desktop, not (5, 0, 0).
  EXPECT_EQ(ImageTint::colourRamp(0x80000005u), ImageTint::colourRamp(Ui::resolveColor(0x80000005u)));
  // Entry 128 is the resolved colour itself, so this expects the window colour to resolve to white
  // wherever the test runs.
  EXPECT_EQ(ImageTint::colourRamp(0x80000005u)[128], 0xFFFFFFu);
}

TEST(ImageTinting, OnlyPixelsUnderTheDarkMaskTakeTheRamp) {
  QImage picture(3, 1, QImage::Format_RGB32);
  picture.setPixel(0, 0, qRgb(128, 128, 128));
  picture.setPixel(1, 0, qRgb(0, 0, 0));
  picture.setPixel(2, 0, qRgb(128, 128, 128));
  QImage mask(3, 1, QImage::Format_RGB32);
  // 199 is the lightest mask value that still tints, and 200 further down is the first that does
  // not.
  mask.setPixel(0, 0, qRgb(199, 199, 199));
  mask.setPixel(1, 0, qRgb(0, 0, 0));
  mask.setPixel(2, 0, qRgb(200, 200, 200));
  ImageTint::tintMasked(picture, mask, ImageTint::colourRamp(kRed));
  // Grey 128 is the ramp's middle entry and so becomes the pure colour.
  EXPECT_EQ(picture.pixel(0, 0), asQRgb(kRed));
  EXPECT_EQ(picture.pixel(1, 0), qRgb(0, 0, 0)) << "black under a dark mask stays black";
  // The same grey as the first pixel, kept because of the mask alone.
  EXPECT_EQ(picture.pixel(2, 0), qRgb(128, 128, 128));

  QImage level(4, 1, QImage::Format_RGB32);
  // The values on both sides of each limit: 20 and 226 must stay, 21 and 225 must change.
  const int reds[] = {20, 21, 225, 226};
  for (int x = 0; x < 4; ++x) level.setPixel(x, 0, qRgb(reds[x], reds[x], reds[x]));
  const ImageTint::Ramp ramp = ImageTint::colourRamp(kBlue);
  ImageTint::tintMidTones(level, ramp);
  EXPECT_EQ(level.pixel(0, 0), qRgb(20, 20, 20));
  EXPECT_EQ(level.pixel(1, 0), asQRgb(ramp[21]));
  EXPECT_EQ(level.pixel(2, 0), asQRgb(ramp[225]));
  EXPECT_EQ(level.pixel(3, 0), qRgb(226, 226, 226));
}

TEST_F(SharedImages, LevelImagesTakeTheLevelColoursAndTheRestStayAsTheyAre) {
  // Seven different colours, none of them white, so that a level given its neighbour's colour
  // would fail.
  const std::vector<std::uint32_t> colours = {kRed, kGreen, kBlue, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x206040};
  icons.applyLevelColours(colours);
  // Equal counts are required first, because the loops below use one index for both lists.
  ASSERT_EQ(icons.Imd.count(), icons.Ims.count());
  for (int i = 0; i < icons.Ims.count(); ++i) {
    // Everything outside the level range must look the same in both lists, glyphs with mid-tones
    // of their own included.
    if (i >= 17 && i <= 23) continue;
    EXPECT_TRUE(samePixels(icons.Imd.image(i), icons.Ims.image(i))) << i;
  }
  for (int level = 0; level < 7; ++level) {
    const int i = 17 + level;
    // Checked as well as the colour, so that an untinted copy cannot pass.
    EXPECT_FALSE(samePixels(icons.Imd.image(i), icons.Ims.image(i))) << i;
    EXPECT_TRUE(midGreyBecame(icons.Ims.image(i), icons.Imd.image(i), colours[std::size_t(level)])) << i;
    EXPECT_EQ(icons.levelColour(level), colours[std::size_t(level)]);
  }
  // Applying again rebuilds rather than appends.
  icons.applyLevelColours(colours);
  EXPECT_EQ(icons.Imd.count(), icons.Ims.count());
}

TEST_F(SharedImages, FewerThanSevenLevelColoursRepeatTheLastOne) {
  // New display options hold a single level colour, white.
  auto* options = new (storage.get()) DisplayOptions();
  // An assertion, because the padding below is only tested if there really is just one colour.
  ASSERT_EQ(options->levelColours().size(), 1u);
  icons.applyLevelColours(options);
  for (int i = 17; i <= 23; ++i) {
    EXPECT_EQ(icons.levelColour(i - 17), kWhite);
    // A white bar counts as transparent here, because it has the same colour as the corner.
    EXPECT_TRUE(midGreyBecame(icons.Ims.image(i), icons.Imd.image(i), kWhite)) << i;
  }
  icons.applyLevelColours(std::vector<std::uint32_t>{kRed, kGreen});
  EXPECT_EQ(icons.levelColour(0), kRed);
  // Level 1 is the last one defined, and levels 2 to 6 repeat it.
  for (int level = 1; level < 7; ++level) EXPECT_EQ(icons.levelColour(level), kGreen);
  // Null selects the overload for display options and leaves no colours, so the green from before
  // must give way to white.
  icons.applyLevelColours(nullptr);
  EXPECT_EQ(icons.levelColour(6), kWhite);
}

TEST_F(SharedImages, BitmapsAreClearedAndDrawn) {
  QImage bitmap(18, 16, QImage::Format_RGB32);
  // Black beforehand, so that a white corner afterwards proves the bitmap was cleared.
  bitmap.fill(Qt::black);
  icons.getMultiImage(bitmap, 0, kWhite);
  // The image is transparent at its corner, so the fill colour shows through.
  EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 255, 255));
  Account* dan = account("dan", kRed);
  // The same bitmap is used again; it is cleared on each call, so nothing of the first image
  // remains.
  icons.getAccountBitmap(bitmap, dan, kWhite);
  EXPECT_GT(pixelsOf(bitmap, kRed), 10);
  // Asking for the bitmap composed the account's icons as a side effect.
  EXPECT_EQ(icons.DImList.count(), 3);
}

// A picture for a person to look at: the person icons of three colours in
// every size and variant, and the level images before and after tinting.
TEST_F(SharedImages, WritesAPictureOfTheImages) {
  const std::uint32_t colours[] = {kRed, kGreen, kBlue};
  std::vector<int> bases;
  for (int k = 0; k < 3; ++k)
    bases.push_back(icons.getAccountImageIndex(account(("p" + std::to_string(k)).c_str(), colours[k]), false, 0));
  icons.applyLevelColours(std::vector<std::uint32_t>{kRed, kGreen, kBlue, 0x00C0FF, 0xC000C0, 0xC0C000, 0x4080FF});
  constexpr int kScale = 3;
  // Nine columns of 40 pixels, three colours by three variants, plus a margin of 4 on each side.
  QImage sheet(40 * 9 + 8, 186, QImage::Format_RGB32);
  sheet.fill(QColor(236, 236, 236));
  {
    QPainter p(&sheet);
    for (int k = 0; k < 3; ++k)
      for (int v = 0; v < 3; ++v) {
        // Colour 1 in variant 2 is column 5, at x = 204.
        const int x = 4 + (k * 3 + v) * 40;
        icons.DImList.draw(p, bases[std::size_t(k)] + v, x, 4);
        // One index serves all three sizes, so a list out of step would show a wrong colour in its
        // row.
        icons.TempDList.draw(p, bases[std::size_t(k)] + v, x, 24);
        icons.LargDList.draw(p, bases[std::size_t(k)] + v, x, 44);
      }
    for (int i = 0; i < icons.Ims.count(); ++i) {
      // Fifteen to a row: image 17, the first level image, is in column 2 of the second row, at x
      // = 48 and y = 102. Its tinted counterpart is 40 pixels lower.
      icons.Ims.draw(p, i, 4 + (i % 15) * 22, 84 + (i / 15) * 18);
      icons.Imd.draw(p, i, 4 + (i % 15) * 22, 124 + (i / 15) * 18);
    }
    for (int i = 0; i < icons.MultiImageList.count(); ++i) icons.MultiImageList.draw(p, i, 4 + i * 22, 164);
  }
  // The painter's block has ended by now, so the drawing on the sheet is complete before it is
  // scaled.
  const QImage big = sheet.scaled(sheet.width() * kScale, sheet.height() * kScale);
  const std::string path = std::string(TOLM_TEST_OUTPUT_DIR) + "/shared_images.png";
  // Only the saving is checked; whether the icons look right is left to whoever opens the picture.
  EXPECT_TRUE(big.save(QString::fromStdString(path)));
}

}  // namespace
