// The font of a dialog template and its dialog units in pixels.
#pragma once

#include <QFont>

struct DialogTemplate;

namespace qthost {

// The font a dialog template names, mapped to an installed font that shows its texts.
QFont TemplateFont(const DialogTemplate& dialogTemplate);
// Dialog units to pixels for that font: a horizontal unit is a quarter of the average character
// width, a vertical unit an eighth of the character height.
struct DialogUnits {
  int baseX;
  int baseY;
  int ToPixelsX(int units) const { return (units * baseX + 2) / 4; }
  int ToPixelsY(int units) const { return (units * baseY + 4) / 8; }
};
DialogUnits DialogBaseUnits(const QFont& font);

}  // namespace qthost
