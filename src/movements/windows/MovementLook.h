#pragma once
// The look the workshop, stocktaking and inspection windows share.
#include <QIcon>

class QWidget;

namespace orv {

// Style of the close button, group boxes, panels and read-only boxes.
void ApplyMovementLook(QWidget *window);
// Tree picture 4: a workshop.
QIcon WorkshopPicture();

} // namespace orv
