#pragma once
// The pictures of the search dialogs, drawn at run time: the 48 x 48 header picture and the 20 x 20 pictures of
// the tool buttons.
#include <QPixmap>

namespace kivo::find {

QPixmap SearchHeaderPicture();
QPixmap PagePicture();
QPixmap ClearPicture();
QPixmap CancelPicture();
QPixmap OkPicture();

} // namespace kivo::find
