#pragma once
// A list of pictures addressed by index, shared by the buttons, panels and dialogs that show them
// (the main window's shared image list, a dialog's header pictures).
#include <QIcon>
#include <QList>
#include <QPixmap>

namespace kivo {

class TVEXAImageList
{
public:
    TVEXAImageList() = default;
    explicit TVEXAImageList(QList<QIcon> icons) : FIcons(std::move(icons)) {}

    int Count() const { return int(FIcons.size()); }
    int Add(const QIcon &icon)
    {
        FIcons.append(icon);
        return int(FIcons.size()) - 1;
    }
    void Replace(int index, const QIcon &icon)
    {
        if (index >= 0 && index < Count())
            FIcons[index] = icon;
    }
    // The picture at index; an empty icon for an index outside the list.
    QIcon Icon(int index) const { return (index >= 0 && index < Count()) ? FIcons.at(index) : QIcon(); }
    QPixmap Pixmap(int index, const QSize &size) const { return Icon(index).pixmap(size); }

private:
    QList<QIcon> FIcons;
};

} // namespace kivo
