#pragma once
// The pictures of the common dialogs (header pictures of the message, input, wait and about windows),
// drawn by the program itself so that they look the same on every desktop.
#include <QIcon>

namespace kivo {

enum class TVEXAPicture {
    Information,
    Warning,
    Question,
    Error,
    ContinueReceipt,
    Quantity,
    Text,
    Price,
    Discount,
    Wait,
    Logo,
};

QIcon VexaPicture(TVEXAPicture picture);

} // namespace kivo
