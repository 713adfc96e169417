// Toolbar 128: the commands and the bitmap of their 16 x 15 buttons, drawn letter by letter.
#include <array>

#include "platform/ResourceRegistry.h"
#include "res/ResourceParts.h"

namespace res {

namespace {

// Draws the main toolbar from text pictures and hands it to the resource registry. Each picture is
// a grid of letters, which ColourOfLetter turns into 32-bit pixels. RegisterToolBar sets the
// pictures side by side in one strip and passes it on with the command list, so the order of
// pictures and commands must agree.
constexpr int kWidth = 16;
constexpr int kHeight = 15;
using Image = std::array<const char*, kHeight>;

// Each image needs 15 strings of 16 letters. The compiler rejects a sixteenth string but not a
// missing one, which would leave a null pointer for RegisterToolBar to read through; nor does it
// check the length of a row.
constexpr Image kOpen = {
    "................", "................", "..........kkk...", ".........k...k.k", "..............kk",
    ".kkk.........kkk", "kyyykkkkkkk.....", "kyyyyyyyyyk.....", "kyyykkkkkkkkkkk.", "kyykooooooooook.",
    "kykooooooooook..", "kkooooooooook...", "kkkkkkkkkkkk....", "................", "................",
};
constexpr Image kClose = {
    "..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....", "..kwwwwwwkkkk...", "..kwwwwwwwwwk...",
    "..kwwwwwwwwwk...", "..kwwwwwrr..rr..", "..kwwwwwwrrrr...", "..kwwwwwwwrr....", "..kwwwwwwrrrr...",
    "..kwwwwwrr..rr..", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................", "................",
};
constexpr Image kOption = {
    "................", "..kkk...........", ".kwwwk..........", "kwwnwwk.kkkkkkk.", "kwnnnwk.........",
    "kwwnwwk.kkkkk...", ".kwwwk..........", "..kkk...........", "..kkk...........", ".kwwwk..........",
    "kwwwwwk.kkkkkkk.", "kwwwwwk.........", "kwwwwwk.kkkkk...", ".kwwwk..........", "..kkk...........",
};
constexpr Image kSaveAs = {
    "................", ".kkkkkkkkkkkkkk.", ".kckwwwwwwwwkck.", ".kckwwwwwwwwkkk.", ".kckwwwwwwwwkck.",
    ".kckwwwwwwwwkck.", ".kcckkkkkkkkcck.", ".kcccccccccccck.", ".kcckkkkkkkkcck.", ".kcckllkkkkkcck.",
    ".kcckllkkkkkcck.", ".kcckllkkkkkcck.", ".kcckkkkkkkkcck.", "..kkkkkkkkkkkkk.", "................",
};
constexpr Image kAbout = {
    "................", ".....kkkkkk.....", "...kkyyyyyykk...", "..kyyyykkyyyyk..", ".kyyyykyykyyyyk.",
    ".kyyyyyyykyyyyk.", ".kyyyyyykyyyyyk.", ".kyyyyykyyyyyyk.", ".kyyyyykyyyyyyk.", "..kyyyyyyyyyyk..",
    "...kkyykyykkk...", ".....kkkkkk.....", "................", "................", "................",
};
constexpr Image kUsage = {
    "................", "................", ".kkkkk....kkkkk.", "kwwwwwkkkkwwwwwk", "kwnnnwwkkwwnnnwk",
    "kwwwwwwkkwwwwwwk", "kwnnnnwkkwnnnnwk", "kwwwwwwkkwwwwwwk", "kwnnnnwkkwnnnnwk", "kwwwwwwkkwwwwwwk",
    "kwnnnwwkkwwnnnwk", "kwwwwwwkkwwwwwwk", ".kkkkkkkkkkkkkk.", "......kkkk......", "................",
};

// The colour (0xAARRGGBB) of a letter of the images; '.' is transparent.
std::uint32_t ColourOfLetter(char letter) {
  switch (letter) {
    case 'k':
      return 0xFF000000;
    case 'g':
      return 0xFF808080;
    case 'l':
      return 0xFFC0C0C0;
    case 'w':
      return 0xFFFFFFFF;
    case 'y':
      return 0xFFFFFF00;
    case 'o':
      return 0xFF808000;
    case 'n':
      return 0xFF000080;
    case 'r':
      return 0xFFFF0000;
    case 'c':
      return 0xFF008080;
    default:
      // A letter without a case also ends up here, so a mistyped one shows as a hole in the
      // button.
      return 0x00000000;
  }
}

}  // namespace

void RegisterToolBar() {
  // Same order as the commands in bar.items with the separators skipped: ID_FILE_SAVE_AS is the
  // fifth item but takes the fourth image.
  const Image* images[] = {&kOpen, &kClose, &kOption, &kSaveAs, &kAbout, &kUsage};
  resource::ToolBarData bar;
  bar.buttonWidth = kWidth;
  bar.buttonHeight = kHeight;
  bar.items = {ID_FILE_OPEN,    ID_FILE_CLOSE, ID_SEPARATOR, ID_OPTION,
               ID_FILE_SAVE_AS, ID_SEPARATOR,  ID_APP_ABOUT, ID_HELP_USING};
  bar.imageCount = static_cast<int>(std::size(images));
  // The strip is stored row by row across all images, so the row loop must be the outer one. With
  // six images a strip row has 96 pixels: row 3, column 0 of kOption, the third image, lands at 3
  // * 96 + 2 * 16 = 320.
  for (int row = 0; row < kHeight; ++row) {
    for (const Image* image : images) {
      for (int x = 0; x < kWidth; ++x) bar.bitmap.push_back(ColourOfLetter((*image)[static_cast<size_t>(row)][x]));
    }
  }
  resource::AddToolBar(IDR_MAINFRAME, std::move(bar));
}

}  // namespace res
