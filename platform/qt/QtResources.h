// The registered resources (platform/ResourceRegistry.h) as Qt objects.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QPixmap>
#include <QString>

#include "platform/ResourceRegistry.h"
#include "platform/Types.h"

// The icon of that id drawn at size x size; a null pixmap where there is none.
QPixmap LoadIconPixmap(UINT id, int size);
// The icon of that id at the sizes a window uses; a null icon where there is none.
QIcon LoadIconResource(UINT id);
// String resource id, or an empty string.
QString LoadStringResource(UINT id);
// Field `index` of a string whose fields are separated by '\n' (prompt and tooltip, or the
// seven fields of a document string); empty when the string has fewer fields.
QString StringField(UINT id, int index);
// The toolbar image of button `index` (counting images, not separators).
QPixmap ToolbarButtonPixmap(const resource::ToolBarData& toolBar, int index);
// The key of an accelerator entry.
QKeySequence AcceleratorKey(const resource::Accelerator& accelerator);
