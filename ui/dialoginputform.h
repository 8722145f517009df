#pragma once
// TfrmInputDialog: the till's dialog for entering one value by touch keypad or keyboard: a quantity (also
// through the line total), a price, a discount, an article or project text. The caller sets EditText and the
// other inputs, then DialogTyp (which lays out the form and loads the start value), shows it modally and on
// the OK result reads EditText.
#include "ui/tools/kivo_globals.h"
#include "ui/vexaimagelist.h"

#include <QDialog>
#include <QList>

class QWidget;

namespace kivo {

class TVEXAButton;
class TVEXAEdit;
class TVEXAInfoPanel;

class TfrmInputDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInputDialog(QWidget *parent = nullptr);

    TKIVOPosInputDialogTyp DialogTyp() const { return FDialogTyp; }
    void SetDialogTyp(TKIVOPosInputDialogTyp Value);
    QString EditText() const { return FEditText; }
    void SetEditText(const QString &Value) { FEditText = Value; }
    bool UseTouchscreen() const { return FUseTouchscreen; }
    void SetUseTouchscreen(bool Value) { FUseTouchscreen = Value; }
    int DeciPoint() const { return FDeciPoint; }
    void SetDeciPoint(int Value) { FDeciPoint = Value; }
    double UnitPrice() const { return FUnitPrice; }
    void SetUnitPrice(double Value) { FUnitPrice = Value; }
    QString HeadText() const { return FHeadText; }
    void SetHeadText(const QString &Value) { FHeadText = Value; }
    QString LabelText() const { return FLabelText; }
    void SetLabelText(const QString &Value) { FLabelText = Value; }

    // Closes a dialog that is still open with cancel (the main window does so at logout) and forgets
    // HeadText and LabelText.
    void CloseWindow();

    // Components.
    TVEXAInfoPanel *pnlMain = nullptr;
    TVEXAEdit *edEdit = nullptr;
    TVEXAEdit *edPrice = nullptr;
    TVEXAButton *btnApply = nullptr;
    TVEXAButton *btnClose = nullptr;
    QWidget *pnlInput = nullptr;
    TVEXAImageList imgHeader;
    // The keypad; each key's tag says what it does (see KeyClick).
    QList<TVEXAButton *> Keys;
    TVEXAButton *Key(int Tag) const;

    // The keypad key with this tag was pressed.
    void KeyClick(int Tag);
    void btnApplyClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildKeypad();
    void TypeIntoFocused(const QString &Text);
    void Recalculate(TVEXAEdit *Source);
    TVEXAEdit *FocusedEdit() const;
    void FocusEdit(TVEXAEdit *Edit);

    TKIVOPosInputDialogTyp FDialogTyp = piAmount;
    QString FEditText;
    bool FUseTouchscreen = false;
    int FDeciPoint = 2;
    double FUnitPrice = 0;
    QString FHeadText;
    QString FLabelText;
    bool FNoCalculate = false;
    bool FOkKeyCloses = true;
    TVEXAEdit *FActiveEdit = nullptr;
};

} // namespace kivo
