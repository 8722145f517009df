/*
 * Shows one field's text in a label and paints an optional frame over it. The text comes through
 * FLink, which points either to the label's own dataset link or to a link of the caller. Every
 * change of source, padding or alignment goes through DataChanged, which builds the text afresh.
 */
#include "ui/vexadbtext.h"

#include "ui/vexalabels.h"
#include "ui/vexastyle.h"

#include <QPainter>

namespace kivo {

TVEXADBText::TVEXADBText(QWidget *parent) : QLabel(parent)
{
    // Field content that looks like markup is shown literally.
    setTextFormat(Qt::PlainText);
    QLabel::setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    resize(121, 20);
    // The unbound text contains the object name, so it has to follow a renaming.
    connect(this, &QObject::objectNameChanged, this, &TVEXADBText::DataChanged);
    DataChanged();
}

TVEXADBText::~TVEXADBText() = default;

TVEXAFieldDataLink &TVEXADBText::OwnLink()
{
    if (!FOwnLink)
        FOwnLink = std::make_unique<TVEXAFieldDataLink>([this] { DataChanged(); });
    return *FOwnLink;
}

db::DataSet *TVEXADBText::DataSource() const
{
    return FOwnLink && FLink == FOwnLink.get() ? FOwnLink->DataSet() : nullptr;
}

void TVEXADBText::SetDataSource(db::DataSet *dataSet)
{
    TVEXAFieldDataLink &link = OwnLink();
    FLink = dataSet ? &link : nullptr; // before the link reports, so that the report shows the field
    link.SetDataSet(dataSet);
    // The link gives no notice when its dataset stays the same, for example null after a foreign
    // link was set, so the label is refreshed here as well.
    DataChanged();
}

QString TVEXADBText::DataField() const
{
    return FOwnLink ? FOwnLink->FieldName() : QString();
}

void TVEXADBText::SetDataField(const QString &fieldName)
{
    OwnLink().SetFieldName(fieldName);
}

void TVEXADBText::SetDataLink(IVEXAFieldLink *link)
{
    // Detached first, or the old dataset would go on sending notices to a label that shows another
    // source.
    if (FOwnLink && link != FOwnLink.get())
        FOwnLink->SetDataSet(nullptr);
    FLink = link;
    DataChanged();
}

void TVEXADBText::DataChanged()
{
    if (FOwnLink && FLink == FOwnLink.get() && !FOwnLink->DataSet())
        FLink = nullptr; // the dataset was destroyed
    QString shown;
    // An unbound label named lblTotal shows lblTotalNotAssigned; a link without a field shows
    // nothing.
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
    // A one-pixel pen draws one pixel beyond the rectangle's size, so a label of 121 by 20 needs a
    // rectangle of 120 by 19 to keep all four lines visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kivo
