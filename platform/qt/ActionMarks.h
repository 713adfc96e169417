// The marks that frames and bars put on their actions: the command an action sends, and what
// kind of entry the frame made and remakes itself.
#pragma once

#include <QAction>
#include <QVariant>

#include "platform/Types.h"

inline constexpr char kCommandProperty[] = "lumatraCommand";
inline constexpr char kAcceleratorProperty[] = "lumatraAccelerator";
inline constexpr char kRecentPlaceholder[] = "lumatraRecentPlaceholder";
inline constexpr char kRecentEntry[] = "lumatraRecentEntry";
inline constexpr char kWindowEntry[] = "lumatraWindowEntry";

inline UINT CommandOf(const QAction* action) {
  const QVariant value = action->property(kCommandProperty);
  return value.isValid() ? value.toUInt() : 0;
}

// The string id of an item's status-bar prompt: its command's, or, for the entries that
// activate a child window, the one prompt they share.
inline constexpr UINT kChildWindowPrompt = 61215;
inline UINT PromptOf(const QAction* action) {
  return action->property(kWindowEntry).isValid() ? kChildWindowPrompt : CommandOf(action);
}
