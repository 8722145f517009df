#pragma once
// Inside the data grid: the delegate that draws its cells (ui/dbkivogrid_draw.cpp).
#include <QStyledItemDelegate>

namespace kivo {

class TDBKIVOGrid;

QStyledItemDelegate *NewGridDelegate(TDBKIVOGrid *grid);

} // namespace kivo
