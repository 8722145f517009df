#pragma once
// TVEXAEdit: an edit field with its prompt label above it, for text or for a decimal number written the
// program's way (decimal comma, a fixed number of decimals).
#include <QLineEdit>
#include <QPointer>

class QLabel;

namespace kivo {

enum class TVEXAEditType { etString, etFloat };

class TVEXAEdit : public QLineEdit
{
    Q_OBJECT
    // The prompt above the field, as the translation of a form sets it.
    Q_PROPERTY(QString labelCaption READ LabelCaption WRITE SetLabelCaption)
public:
    explicit TVEXAEdit(QWidget *parent = nullptr);
    ~TVEXAEdit() override;

    TVEXAEditType EditType() const { return FEditType; }
    void SetEditType(TVEXAEditType Value) { FEditType = Value; }
    // Number entry: whether a minus sign may be typed, the range (none while MinValue equals MaxValue),
    // and the decimals that FloatValue writes.
    bool Signed() const { return FSigned; }
    void SetSigned(bool Value) { FSigned = Value; }
    double MinValue() const { return FMinValue; }
    double MaxValue() const { return FMaxValue; }
    void SetRange(double MinValue, double MaxValue);
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value) { FPrecision = Value; }

    // The number the text stands for; 0 for an empty text or one that is no number.
    double FloatValue() const;
    // Writes the number with Precision decimals.
    void SetFloatValue(double Value);

    // Types text as a keypad does: it replaces the selection or is appended, whatever the keyboard rules say.
    void TypeText(const QString &Text);

    // The prompt above the field.
    QLabel *Label() const { return FLabel; }
    QString LabelCaption() const;
    void SetLabelCaption(const QString &Caption);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void PlaceLabel();

    TVEXAEditType FEditType = TVEXAEditType::etString;
    bool FSigned = false;
    double FMinValue = 0;
    double FMaxValue = 0;
    int FPrecision = 2;
    // A sibling of the field (it sits outside the field's rectangle); it follows the field's parent.
    QPointer<QLabel> FLabel;
};

} // namespace kivo
