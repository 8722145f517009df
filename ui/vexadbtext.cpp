#include "ui/vexadbtext.h"

#include "ui/vexalabels.h"
#include "ui/vexastyle.h"

#include <QPainter>

namespace kivo {

TVEXADBText::TVEXADBText(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    QLabel::setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    resize(121, 20);
    connect(this, &QObject::objectNameChanged, this, &TVEXADBText::DataChanged);
    DataChanged();
}

void TVEXADBText::SetDataLink(IVEXAFieldLink *link)
{
    FLink = link;
    DataChanged();
}

void TVEXADBText::DataChanged()
{
    QString shown;
    if (!FLink)
        shown = objectName() + QStringLiteral("NotAssigned");
    else if (FLink->HasField())
        shown = FLink->FieldDisplayText();
    setText(TVEXALabel::PaddedText(shown, FWhiteSpaces, alignment(), false));
}

void TVEXADBText::SetWhiteSpaces(int value)
{
    FWhiteSpaces = value;
    DataChanged();
}

void TVEXADBText::SetBorderColor(TColor value)
{
    FBorderColor = value;
    update();
}

void TVEXADBText::SetBorder(bool value)
{
    FBorder = value;
    update();
}

void TVEXADBText::SetAlignment(Qt::Alignment alignment)
{
    QLabel::setAlignment(alignment);
    DataChanged();
}

void TVEXADBText::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!FBorder)
        return;
    const TVEXAStyle &style = TVEXAStyle::Active();
    const QColor color = (style.IsCustom() && style.FillColor.isValid()) ? style.FillColor : ToQColor(FBorderColor);
    QPainter p(this);
    p.setPen(color);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kivo
