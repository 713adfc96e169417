// Toolbar 128: the commands and the bitmap of their 16 x 15 buttons, drawn letter by letter.
#include <array>

#include "res/Resources.h"

namespace res {

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 15;
using Image = std::array<const char*, kHeight>;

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

Toolbar MakeMainToolbar() {
  Toolbar bar{kWidth,
              kHeight,
              {ID_FILE_OPEN, ID_FILE_CLOSE, ID_SEPARATOR, ID_OPTION, ID_FILE_SAVE_AS, ID_SEPARATOR, ID_APP_ABOUT,
               ID_HELP_USING},
              {},
              6};
  const Image* images[] = {&kOpen, &kClose, &kOption, &kSaveAs, &kAbout, &kUsage};
  for (int row = 0; row < kHeight; ++row) {
    std::string line;
    for (const Image* image : images) line += (*image)[row];
    bar.bitmap.push_back(std::move(line));
  }
  return bar;
}

}  // namespace

const Toolbar* LoadToolBar(UINT id) {
  static const Toolbar mainToolbar = MakeMainToolbar();
  return id == IDR_MAINFRAME ? &mainToolbar : nullptr;
}

std::uint32_t ToolbarColour(char letter) {
  switch (letter) {
    case 'k': return 0xFF000000;
    case 'g': return 0xFF808080;
    case 'l': return 0xFFC0C0C0;
    case 'w': return 0xFFFFFFFF;
    case 'y': return 0xFFFFFF00;
    case 'o': return 0xFF808000;
    case 'n': return 0xFF000080;
    case 'r': return 0xFFFF0000;
    case 'c': return 0xFF008080;
    default: return 0x00000000;
  }
}

}  // namespace res
