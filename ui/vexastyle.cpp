/*
 * Keeps one style for the whole program; setting another copies it over the old one, so references
 * from Active() stay valid and show the new values.
 */
#include "ui/vexastyle.h"

#include <QApplication>
#include <QWidget>

namespace kivo {

namespace {
TVEXAStyle &ActiveStyle()
{
    static TVEXAStyle style;
    return style;
}
} // namespace

const TVEXAStyle &TVEXAStyle::Active()
{
    return ActiveStyle();
}

void TVEXAStyle::SetActive(const TVEXAStyle &style)
{
    ActiveStyle() = style;
    // Without a QApplication there are no widgets to repaint.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const auto widgets = QApplication::allWidgets();
        for (QWidget *w : widgets)
            w->update();
    }
}

void TVEXAStyle::Reset()
{
    SetActive(TVEXAStyle{});
}

} // namespace kivo
