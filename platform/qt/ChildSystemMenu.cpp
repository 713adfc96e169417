/*
 * Adapts Qt's window menu for an MDI child and maps its entries to prompt string ids. Both
 * functions recognise entries by their English text, with the mnemonic mark removed and case
 * ignored, so a translated menu would not match.
 */
#include "platform/qt/ChildSystemMenu.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

UINT SystemCommandOf(const QAction* action) {
  QString text = action->text();
  text.remove(QLatin1Char('&'));
  // Qt may append the shortcut after a tab: "&Close\tCtrl+F4" is reduced to "close".
  const QString name = text.section(QLatin1Char('\t'), 0, 0).trimmed().toLower();
  if (name == QLatin1String("restore")) return 61202;
  if (name == QLatin1String("move")) return 61185;
  if (name == QLatin1String("size")) return 61184;
  if (name == QLatin1String("minimize")) return 61186;
  if (name == QLatin1String("maximize")) return 61187;
  if (name == QLatin1String("close")) return 61190;
  if (name == QLatin1String("next")) return 61188;
  return 0;
}

void ShapeSystemMenu(QMdiSubWindow* window, QMenu* menu, QMdiArea* area) {
  for (QAction* action : menu->actions()) {
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("stay on top")) action->setVisible(false);
    if (name == QLatin1String("close")) action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
  }
  menu->addSeparator();
  QAction* next = menu->addAction(QStringLiteral("Nex&t"));
  next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
  next->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // Attached to the window as well as the menu, so that Ctrl+F6 works while the menu is closed and
  // the focus is inside this child.
  window->addAction(next);
  QObject::connect(next, &QAction::triggered, area, [area] { area->activateNextSubWindow(); });
}
