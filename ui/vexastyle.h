#pragma once
// The active look of the till's controls. "Windows" is the plain look: every control paints its own
// colours. Another look (a dark theme, say) hands the controls the colours they take over from it.
#include <QColor>
#include <QString>

namespace kivo {

struct TVEXAStyle
{
    QString Name = QStringLiteral("Windows");
    QColor BorderColor; // frames and border lines
    QColor FillColor;   // backgrounds
    QColor HeaderColor; // group-box headers
    QColor HeaderColorFrom;
    QColor HeaderColorTo;
    QColor SeparatorColor;
    QColor TextColor;

    bool IsCustom() const { return Name.compare(QLatin1String("Windows"), Qt::CaseInsensitive) != 0; }

    // The look in use; controls ask it when they paint.
    static const TVEXAStyle &Active();
    // Makes a look active and repaints every widget.
    static void SetActive(const TVEXAStyle &style);
    // Back to the plain look.
    static void Reset();
};

} // namespace kivo
