// The Start/Stop button's pictures, drawn in code in the style of the instrument
// buttons: a dark rounded screen with a green "play" triangle (Start) or a red
// square (Stop). The disabled look is Qt's own greying of the picture.
#pragma once
#include <QPixmap>

QPixmap StartPicture();
QPixmap StopPicture();
