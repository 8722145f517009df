#pragma once
// TTouchButton: a large button of the quick-access pads. It is drawn in one colour whatever its state (normal,
// pressed, hovered, disabled), with rounded corners and its caption wrapped over as many lines as it needs. Tag
// holds what the button stands for (an article id or a trade-group id); ImageIndex 100 marks a trade-group button.

#include "ui/vexacolor.h"

#include <QAbstractButton>

namespace kivo {

class TTouchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TTouchButton(QWidget *Parent = nullptr);

    // The trade-group pad's buttons carry this image index.
    static constexpr int kTradeGroupImage = 100;
    // The colour of a button stored without one (FARBE 0).
    static constexpr TColor kDefaultColor = 16513011;

    // The button's colour for every state, and the caption's colour.
    void SetColors(TColor Color, TColor FontColor);
    QColor Color() const { return FColor; }
    QColor FontColor() const { return FFontColor; }

    qint32 Tag = 0;
    int ImageIndex = -1;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QColor FColor;
    QColor FFontColor;
};

} // namespace kivo
