// The resources as data: strings, document strings, menus, accelerators, toolbar and icons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ResourceRegistry.h"
#include "platform/qt/QtResources.h"
#include "platform/qt/QtText.h"
#include "res/Resources.h"

// Looks up resources by fixed id and compares them with values written out here, so a changed
// text, id or order fails by name. Lookups that return a pointer give null for an unknown id,
// which is why the tests assert on it before reading through it, while icons come back as a vector
// that is empty instead. The document strings, menus and icons share ids from 129 on, one for each
// document type. The last two tests turn to the registry itself: what a second registration does,
// and how a string is cut into fields.
TEST(StringTableTest, TextsTheShellShows) {
  // A text with a line break holds two things: the part before it is the status prompt, the part
  // after it the tooltip. 57604, for instance, has the tooltip 另存为.
  const std::pair<UINT, const char*> expected[] = {
      {128, "Lumatra"},
      {57344, "Lumatra"},
      {57345, "就绪"},
      {32774, "Option"},
      {57604, "将活动文档以一个新文件名保存\n另存为"},
      {57616, "打开该文档"},
      {57631, "打开该文档"},
      {57648, "为活动文档打开另一个窗口\n新建窗口"},
      {57649, "将图标排列在窗口底部\n排列图标"},
      {57650, "排列窗口成相互重叠\n层叠窗口"},
      {57651, "排列窗口成互不重叠\n平铺窗口"},
      {57668, "Usage"},
      {59137, "大写"},
      {59138, "数字"},
      {59139, "滚动"},
      {59392, "显示或隐藏工具栏\n显隐工具栏"},
      {59393, "显示或隐藏状态栏\n显隐状态栏"},
  };
  for (const auto& [id, text] : expected) {
    ASSERT_NE(resource::String(id), nullptr) << id;
    EXPECT_STREQ(resource::String(id), text) << id;
  }
  // Open, Close, Exit and About have no prompt.
  for (UINT id : {57601u, 57602u, 57665u, 57664u}) EXPECT_EQ(resource::String(id), nullptr) << id;
  // The standard prompts of commands the system does not offer are there too.
  for (UINT id : {57600u, 57603u, 57605u, 57606u, 57607u, 57609u, 57632u, 57633u, 57634u, 57635u, 57636u, 57637u,
                  57640u, 57641u, 57642u, 57643u, 57644u, 57652u, 57653u, 57680u, 57681u, 59136u, 59140u, 59141u,
                  61184u, 61185u, 61186u, 61187u, 61188u, 61189u, 61190u, 61202u, 61203u, 61215u, 61445u}) {
    // Only the presence of these strings is checked. EXPECT lets the loop go on, so one run names
    // every id that is missing.
    EXPECT_NE(resource::String(id), nullptr) << id;
  }
}

// The seven fields, written out as they read: title (empty), document name, file-new name,
// filter name, filter extension, file type id, file type name (with its trailing blank).
TEST(StringTableTest, DocumentStringsDifferOnlyInFilter) {
  // The filter's name and extension stand apart from the whole text so that they can be compared
  // by field number. In 129 the text begins with a line break, so field 0 is empty, field 3 is
  // "BMP Files (*.bmp)" and field 4 is ".bmp".
  const struct {
    UINT id;
    const char* text;
    const char* filterName;
    const char* filterExt;
  } strings[] = {
      {129, "\nLumatra\nLumatra\nBMP Files (*.bmp)\n.bmp\nLumatra.Document\nLumatra Document ", "BMP Files (*.bmp)",
       ".bmp"},
      {130, "\nLumatra\nLumatra\nJPG Files (*.jpg)\n.jpg\nLumatra.Document\nLumatra Document ", "JPG Files (*.jpg)",
       ".jpg"},
      {131, "\nLumatra\nLumatra\nJPC Files (*.jpc)\n.jpc\nLumatra.Document\nLumatra Document ", "JPC Files (*.jpc)",
       ".jpc"},
      {132, "\nLumatra\nLumatra\nJP2 Files (*.jp2)\n.jp2\nLumatra.Document\nLumatra Document ", "JP2 Files (*.jp2)",
       ".jp2"},
      {133, "\nLumatra\nLumatra\nJPP Files (*.jpp)\n.jpp\nLumatra.Document\nLumatra Document ", "JPP Files (*.jpp)",
       ".jpp"},
  };
  for (const auto& s : strings) {
    // The next check builds a std::string from this pointer, which must not be done with null, so
    // a missing string ends the test here.
    ASSERT_NE(resource::String(s.id), nullptr);
    EXPECT_EQ(std::string(resource::String(s.id)), s.text) << s.id;
    EXPECT_EQ(FromQtText(StringField(s.id, 0)), "") << s.id;
    EXPECT_EQ(FromQtText(StringField(s.id, 3)), s.filterName) << s.id;
    EXPECT_EQ(FromQtText(StringField(s.id, 4)), s.filterExt) << s.id;
    // The blank at the end is part of the value: neither the splitting nor the conversion from Qt
    // text may trim it.
    EXPECT_EQ(FromQtText(StringField(s.id, 6)), "Lumatra Document ");
  }
}

TEST(MenuResourceTest, DocumentMenusAreAlikeAndMnemonicsKept) {
  const auto* main = resource::Menu(128);
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(main->size(), 2u);
  EXPECT_STREQ((*main)[0].items[0].text, "Open(&O)...\tCtrl+O");
  EXPECT_EQ((*main)[0].items[0].id, 57601u);
  // Separators count as items: Open, separator, Option, separator, then Recent Files at index 4.
  const resource::MenuItem& recent = (*main)[0].items[4];
  EXPECT_STREQ(recent.text, "Recent Files");
  EXPECT_EQ(recent.id, 57616u);
  EXPECT_TRUE(recent.grayed);
  const auto* first = resource::Menu(129);
  ASSERT_NE(first, nullptr);
  // Menu 129 is the pattern for the other four. Items directly under each popup are compared by id
  // and separator flag, not by text.
  for (UINT id = 130; id <= 133; ++id) {
    const auto* menu = resource::Menu(id);
    ASSERT_NE(menu, nullptr);
    // The sizes are asserted before the loops because operator[] does not check its index; a
    // shorter menu would be read past its end.
    ASSERT_EQ(menu->size(), first->size());
    for (size_t p = 0; p < menu->size(); ++p) {
      ASSERT_EQ((*menu)[p].items.size(), (*first)[p].items.size());
      for (size_t i = 0; i < (*menu)[p].items.size(); ++i) {
        EXPECT_EQ((*menu)[p].items[i].id, (*first)[p].items[i].id);
        EXPECT_EQ((*menu)[p].items[i].separator, (*first)[p].items[i].separator);
      }
    }
  }
  const resource::MenuItem& windows = (*first)[1];
  EXPECT_STREQ(windows.text, "Windows(&W)");
  // The menu's order is not that of the ids: 57649, the arranging of icons, comes last.
  const UINT order[] = {57648, 57650, 57651, 57649};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(windows.items[i].id, order[i]);
  EXPECT_EQ(resource::Menu(134), nullptr);
}

TEST(AcceleratorResourceTest, TableAndKeys) {
  const auto* table = resource::AcceleratorTable(128);
  ASSERT_NE(table, nullptr);
  // A list of pairs keeps the table's order and lets a command appear twice, as 57643 does under
  // Ctrl+Z and Alt+Backspace. A map by command would lose one of them.
  std::vector<std::pair<std::string, UINT>> keys;
  for (const resource::Accelerator& accelerator : *table) {
    keys.emplace_back(AcceleratorKey(accelerator).toString().toStdString(), accelerator.command);
  }
  const std::vector<std::pair<std::string, UINT>> expected = {
      {"Ctrl+N", 57600},   {"Ctrl+O", 57601},    {"Ctrl+S", 57603}, {"Ctrl+P", 57607},        {"Ctrl+Z", 57643},
      {"Ctrl+X", 57635},   {"Ctrl+C", 57634},    {"Ctrl+V", 57637}, {"Alt+Backspace", 57643}, {"Shift+Del", 57635},
      {"Ctrl+Ins", 57634}, {"Shift+Ins", 57637}, {"F6", 57680},     {"Shift+F6", 57681},
  };
  EXPECT_EQ(keys, expected);
}

TEST(ToolbarResourceTest, SixImagesOfSixteenByFifteen) {
  const resource::ToolBarData* bar = resource::ToolBar(128);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->buttonWidth, 16);
  EXPECT_EQ(bar->buttonHeight, 15);
  EXPECT_EQ(bar->imageCount, 6);
  // The six images lie side by side in one strip: 6 times 16 is 96 pixels across, 15 rows down,
  // 1440 in all.
  ASSERT_EQ(bar->bitmap.size(), 15u * 96u);
  // Each pixel is a colour of the palette or transparent, never half either.
  for (std::uint32_t pixel : bar->bitmap) EXPECT_TRUE((pixel >> 24) == 0 || (pixel >> 24) == 0xFF) << pixel;
  // Every image draws something, and no two are the same.
  std::vector<QImage> images;
  for (int i = 0; i < 6; ++i) {
    images.push_back(ToolbarButtonPixmap(*bar, i).toImage());
    int opaque = 0;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 16; ++x) opaque += qAlpha(images.back().pixel(x, y)) != 0;
    // An image has 240 pixels; more than 30 must be visible, so an empty or almost empty cut from
    // the strip fails.
    EXPECT_GT(opaque, 30) << i;
  }
  // Starting j after i compares each pair once and no image with itself, 15 comparisons for six
  // images.
  for (int i = 0; i < 6; ++i)
    for (int j = i + 1; j < 6; ++j) EXPECT_NE(images[static_cast<size_t>(i)], images[static_cast<size_t>(j)]);
}

TEST(IconResourceTest, OwnIconsButNoneFor133) {
  for (UINT id : {128u, 129u, 130u, 131u, 132u, 146u}) {
    for (int size : {16, 32, 48}) {
      const auto pixels = resource::Icon(id, size);
      // The size is exact, one value per pixel, so 32 means 1024 values. An id without an icon
      // would give none and stop the test here.
      ASSERT_EQ(pixels.size(), static_cast<size_t>(size * size)) << id;
      int opaque = 0;
      for (auto p : pixels) opaque += (p >> 24) == 0xFF;
      // The division is of integers: at size 16 the limit is 256 / 3 = 85, so at least 86 pixels
      // must be fully opaque.
      EXPECT_GT(opaque, size * size / 3) << id << " at " << size;
    }
  }
  EXPECT_TRUE(resource::Icon(133, 32).empty());
  EXPECT_NE(resource::Icon(129, 32), resource::Icon(130, 32));
}

TEST(DialogResourceTest, AboutAndUsageTemplates) {
  const DialogTemplate& about = res::AboutDialogTemplate();
  EXPECT_EQ(about.id, 100u);
  EXPECT_EQ(about.caption, "about Lumatra");
  EXPECT_EQ(about.fontName, "宋体");
  EXPECT_EQ(about.fontPointSize, 9);
  EXPECT_EQ(about.cx, 254);
  EXPECT_EQ(about.cy, 130);
  ASSERT_EQ(about.controls.size(), 6u);
  EXPECT_EQ(about.controls[3].text, std::string(54, '-'));
  // An icon control carries its icon's id in its text; IconIdFromName turns that text back into
  // the number.
  EXPECT_EQ(IconIdFromName(about.controls[4].text), 128u);
  EXPECT_EQ(about.controls[5].id, 1);
  // Case matters here: this button reads "ok", the one of the usage dialog "OK".
  EXPECT_EQ(about.controls[5].text, "ok");
  EXPECT_EQ(about.controls[5].x, 194);
  EXPECT_EQ(about.controls[5].cy, 14);

  const DialogTemplate& usage = res::UsageDialogTemplate();
  EXPECT_EQ(usage.id, 145u);
  EXPECT_EQ(usage.fontPointSize, 10);
  EXPECT_EQ(usage.cx, 206);
  EXPECT_EQ(usage.cy, 135);
  ASSERT_EQ(usage.controls.size(), 9u);
  // The colon here and the semicolon in the jp2 line are the full-width characters, so retyping
  // them in ASCII breaks the comparison.
  EXPECT_EQ(usage.controls[1].text, "bmp：you should know, at least.");
  EXPECT_EQ(usage.controls[2].text, "jpg: most popular on web.");
  EXPECT_EQ(usage.controls[5].text, "jp2；jpeg 2000 format.");
  EXPECT_EQ(IconIdFromName(usage.controls[6].text), 146u);
  EXPECT_EQ(usage.controls[8].text, "OK");
  EXPECT_EQ(usage.controls[8].x, 156);
}

// The registry keeps what was registered first under an id, so a pointer a frame holds stays
// good; ids nobody registered have nothing.
TEST(ResourceRegistryTest, FirstRegistrationStandsAndUnknownIdsHaveNothing) {
  constexpr UINT kId = 64999;
  // The id has to be free at this point. Were it taken, "first" would be the registration that is
  // ignored and the checks below would fail.
  EXPECT_EQ(resource::String(kId), nullptr);
  resource::AddString(kId, "first");
  const char* first = resource::String(kId);
  resource::AddString(kId, "second");
  EXPECT_STREQ(resource::String(kId), "first");
  // This compares addresses, not letters: an equal copy stored elsewhere would fail, since a
  // holder of the old pointer would not see it.
  EXPECT_EQ(resource::String(kId), first);
  EXPECT_EQ(resource::Menu(kId), nullptr);
  EXPECT_EQ(resource::AcceleratorTable(kId), nullptr);
  EXPECT_EQ(resource::ToolBar(kId), nullptr);
  EXPECT_TRUE(resource::Icon(kId, 16).empty());
  // Registering the program's resources again changes nothing.
  const char* title = resource::String(128);
  res::RegisterResources();
  EXPECT_EQ(resource::String(128), title);
}

// A string's fields are what lies between its line breaks; a field past the last, or of a string
// nobody registered, is empty.
TEST(ResourceRegistryTest, StringFieldsLieBetweenLineBreaks) {
  constexpr UINT kId = 64998;
  // Two line breaks in a row make an empty field between them, so the tip is field 2 and not field
  // 1.
  resource::AddString(kId, "prompt\n\ntip");
  const struct {
    int index;
    const char* field;
  } cases[] = {{0, "prompt"}, {1, ""}, {2, "tip"}, {3, ""}, {-1, ""}};
  for (const auto& c : cases) {
    // Each case goes through both versions of StringField, the registry's own and the one giving
    // Qt text, which must agree. Indexes 3 and -1 lie just outside the three fields on either
    // side.
    EXPECT_EQ(resource::StringField(kId, c.index), c.field) << c.index;
    EXPECT_EQ(FromQtText(StringField(kId, c.index)), c.field) << c.index;
  }
  EXPECT_EQ(resource::StringField(kId + 1, 0), "");
  EXPECT_EQ(resource::StringField(57604, 1), "另存为");
}
