/*
 * Line edit with a caption label above it and, in the etFloat edit type, a key filter for decimal
 * numbers. The label is a sibling under the same parent, not a child, so the move, resize, show,
 * hide and parent-change handlers make it follow the edit. FloatValue and SetFloatValue convert
 * between the text and a double.
 */
#include "ui/vexaedit.h"

#include "platform/rtl/convert.h"
#include "platform/rtl/floatformat.h"

#include <QKeyEvent>
#include <QLabel>

namespace kivo {

TVEXAEdit::TVEXAEdit(QWidget *parent) : QLineEdit(parent)
{
    FLabel = new QLabel(parent);
    FLabel->setVisible(false);
}

TVEXAEdit::~TVEXAEdit()
{
    delete FLabel;
}

void TVEXAEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // A new parent does not take the sibling label along, so it is moved over here.
    if (event->type() == QEvent::ParentChange && FLabel && FLabel->parentWidget() != parentWidget()) {
        FLabel->setParent(parentWidget());
        PlaceLabel();
    }
}

void TVEXAEdit::SetRange(double MinValue, double MaxValue)
{
    FMinValue = MinValue;
    FMaxValue = MaxValue;
}

// Text that does not parse, such as an empty field, counts as 0.
double TVEXAEdit::FloatValue() const
{
    double v = 0;
    if (!rtl::TryStrToFloat(text().trimmed(), v))
        return 0;
    return v;
}

void TVEXAEdit::SetFloatValue(double Value)
{
    setText(rtl::FloatToStrF(Value, rtl::TFloatFormat::ffFixed, 15, qMax(0, FPrecision)));
}

// Replaces a selection, otherwise appends wherever the cursor stands: "3" on "12" gives "123".
void TVEXAEdit::TypeText(const QString &Text)
{
    if (hasSelectedText()) {
        insert(Text);
    } else {
        setText(text() + Text);
    }
    setCursorPosition(int(text().size()));
}

QString TVEXAEdit::LabelCaption() const
{
    return FLabel ? FLabel->text() : QString();
}

void TVEXAEdit::SetLabelCaption(const QString &Caption)
{
    FLabel->setText(Caption);
    FLabel->adjustSize();
    PlaceLabel();
    // isVisibleTo also holds before the parent is shown, so a caption set early appears together
    // with the window.
    FLabel->setVisible(parentWidget() && isVisibleTo(parentWidget()) && !Caption.isEmpty());
}

void TVEXAEdit::PlaceLabel()
{
    const int h = FLabel->sizeHint().height();
    // In parent coordinates with a 2 pixel gap: y 50 and height 16 put the label at 32.
    FLabel->setGeometry(x(), y() - h - 2, qMax(width(), FLabel->sizeHint().width()), h);
}

void TVEXAEdit::moveEvent(QMoveEvent *event)
{
    QLineEdit::moveEvent(event);
    PlaceLabel();
}

void TVEXAEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    PlaceLabel();
}

void TVEXAEdit::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    FLabel->setVisible(!FLabel->text().isEmpty());
}

void TVEXAEdit::hideEvent(QHideEvent *event)
{
    QLineEdit::hideEvent(event);
    // Spontaneous hides come from the window system, such as minimising, and leave the label
    // alone.
    if (!event->spontaneous())
        FLabel->setVisible(false);
}

void TVEXAEdit::keyPressEvent(QKeyEvent *event)
{
    if (FEditType != TVEXAEditType::etFloat || event->text().isEmpty() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || !event->text().at(0).isPrint()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QString typed = event->text();
    if (typed == QLatin1String(".") && (event->modifiers() & Qt::KeypadModifier))
        typed = QStringLiteral(",");
    // The rules judge the text left once the selection is replaced: in "-5" with the cursor at 0 a
    // digit is refused, but with everything selected it is allowed.
    const QString rest = hasSelectedText() ? QString(text()).remove(selectionStart(), selectedText().size()) : text();
    const int pos = hasSelectedText() ? selectionStart() : cursorPosition();
    bool allowed = false;
    if (typed.size() == 1) {
        const QChar c = typed.at(0);
        if (c.isDigit())
            allowed = !(rest.startsWith(u'-') && pos == 0);
        else if (c == u',')
            allowed = !rest.contains(u',') && !(rest.startsWith(u'-') && pos == 0);
        else if (c == u'-')
            allowed = FSigned && pos == 0 && !rest.contains(u'-');
    }
    if (allowed)
        insert(typed);
    // Refused keys are accepted too, so they do not travel on to the parent.
    event->accept();
}

} // namespace kivo
