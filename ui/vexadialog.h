#pragma once
// The task dialog of the till: an icon, a bold main instruction, a content text, radio buttons, an expandable
// area, a verification check box, a row of custom and common buttons and a footer, in the look of the Windows
// task dialog, with its result ids. TVEXADialog drives one such dialog and presets it for the till's messages.

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kivo {

// Result ids of the common buttons, as the Windows task dialog numbers them.
enum : int { idOK = 1, idCancel = 2, idRetry = 4, idYes = 6, idNo = 7, idClose = 8 };
// Custom buttons answer 100, 101, ...; radio buttons are numbered 200, 201, ...
enum : int { FirstCustomButtonId = 100, FirstRadioButtonId = 200 };

enum TCommonButton { cbOK = 0x01, cbYes = 0x02, cbNo = 0x04, cbCancel = 0x08, cbRetry = 0x10, cbClose = 0x20 };
Q_DECLARE_FLAGS(TCommonButtons, TCommonButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCommonButtons)

enum TTaskDialogIcon { tiBlank, tiWarning, tiQuestion, tiError, tiInformation, tiShield };

// The dialog itself. Settings are kept until they are changed; Execute builds the window from them, shows it
// modally and answers the id of the button that closed it.
class TVEXATaskDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TVEXATaskDialog(QWidget *parent = nullptr);
    ~TVEXATaskDialog() override;

    QString Title() const { return FTitle; }
    void SetTitle(const QString &Value) { FTitle = Value; }
    TTaskDialogIcon Icon() const { return FIcon; }
    void SetIcon(TTaskDialogIcon Value) { FIcon = Value; }
    QString Instruction() const { return FInstruction; }
    void SetInstruction(const QString &Value) { FInstruction = Value; }
    // Content and footer may hold line breaks (CR LF, LF CR, LF or CR) and hyperlinks <a href="...">text</a>.
    QString Content() const { return FContent; }
    void SetContent(const QString &Value) { FContent = Value; }
    QString Footer() const { return FFooter; }
    void SetFooter(const QString &Value) { FFooter = Value; }

    // Common buttons; with neither common nor custom buttons the dialog offers OK alone.
    TCommonButtons CommonButtons() const { return FCommonButtons; }
    void SetCommonButtons(TCommonButtons Value) { FCommonButtons = Value; }
    // Id of the button that has the focus and answers Enter; 0: the first button.
    int DefaultButton() const { return FDefaultButton; }
    void SetDefaultButton(int Value) { FDefaultButton = Value; }
    // Custom buttons, left of the common ones; the first answers 100.
    QStringList &CustomButtons() { return FCustomButtons; }
    const QStringList &CustomButtons() const { return FCustomButtons; }
    // Radio buttons; the first is chosen when the dialog opens.
    QStringList &RadioButtons() { return FRadioButtons; }
    const QStringList &RadioButtons() const { return FRadioButtons; }

    // The verification check box is shown when its text is not empty.
    QString VerificationText() const { return FVerificationText; }
    void SetVerificationText(const QString &Value) { FVerificationText = Value; }
    // Checked state of the verification box: the state it opens with, and after Execute the state it was left in.
    bool VerifyResult() const { return FVerifyResult; }
    void SetVerifyResult(bool Value) { FVerifyResult = Value; }
    // Id of the chosen radio button after Execute (200 for the first), 0 without radio buttons.
    int RadioButtonResult() const { return FRadioButtonResult; }

    // The expandable area is offered when ExpandedText is not empty.
    QString ExpandControlText() const { return FExpandControlText; }
    void SetExpandControlText(const QString &Value) { FExpandControlText = Value; }
    QString CollapseControlText() const { return FCollapseControlText; }
    void SetCollapseControlText(const QString &Value) { FCollapseControlText = Value; }
    QString ExpandedText() const { return FExpandedText; }
    void SetExpandedText(const QString &Value) { FExpandedText = Value; }

    // Runs when the dialog has closed, before Execute returns.
    std::function<void()> OnDialogClose;
    // Runs for a clicked hyperlink; without a handler the link is opened by the desktop.
    std::function<void(const QString &href)> OnDialogHyperlinkClick;

    // Shows the dialog modally, centred on the active window; answers the id of the button that closed it.
    // Esc and the window's close button answer Cancel when the dialog has a Cancel button, OK when it offers OK
    // alone, and do nothing otherwise.
    int Execute();

    // The shown controls, for keyboard handling and tests: the button of an id, the radio buttons, the
    // verification box, the expand control and the texts; null or empty when not shown.
    QPushButton *Button(int id) const;
    QList<QPushButton *> Buttons() const { return FButtonWidgets; }
    QList<QRadioButton *> RadioButtonWidgets() const { return FRadioWidgets; }
    QCheckBox *VerificationBox() const { return FVerificationBox; }
    QToolButton *ExpandControl() const { return FExpandControl; }
    QLabel *InstructionLabel() const { return FInstructionLabel; }
    QLabel *ContentLabel() const { return FContentLabel; }
    QLabel *ExpandedLabel() const { return FExpandedLabel; }
    QLabel *FooterLabel() const { return FFooterLabel; }

    void reject() override;

private:
    void Build();
    void UpdateSize();
    void ClearBuilt();
    void ButtonClicked(int id);
    void LinkActivated(const QString &href);
    void SetTextLabel(QLabel *label, const QString &text);

    QString FTitle;
    TTaskDialogIcon FIcon = tiBlank;
    QString FInstruction;
    QString FContent;
    QString FFooter;
    TCommonButtons FCommonButtons;
    int FDefaultButton = 0;
    QStringList FCustomButtons;
    QStringList FRadioButtons;
    QString FVerificationText;
    bool FVerifyResult = false;
    int FRadioButtonResult = 0;
    QString FExpandControlText;
    QString FCollapseControlText;
    QString FExpandedText;

    QWidget *FBody = nullptr;
    QList<QPushButton *> FButtonWidgets;
    QList<int> FButtonIds;
    QList<QRadioButton *> FRadioWidgets;
    QCheckBox *FVerificationBox = nullptr;
    QToolButton *FExpandControl = nullptr;
    QLabel *FInstructionLabel = nullptr;
    QLabel *FContentLabel = nullptr;
    QLabel *FExpandedLabel = nullptr;
    QLabel *FFooterLabel = nullptr;
    int FEscapeResult = 0;
};

enum TVEXAErrorType { etEmpty, etInfo, etWarning, etFatal, etSuccess, etQuestion };
enum TVEXADialogTyp { dtOKCancel, dtYesNo, dtOkAsk, dtYesNoAsk, dtNone, dtCustom, dtYesNoCancel };

// The till's task-dialog wrapper (one instance lives for the whole run). It presets icon and instruction from an
// error type and the buttons from a dialog type, titles every dialog with the program's name in capitals and its
// version, and resets its per-call settings (buttons, verification box, radio and custom buttons, expand texts)
// after each Show; icon and instruction stay until they are set again.
class TVEXADialog : public QObject
{
    Q_OBJECT
public:
    explicit TVEXADialog(QObject *Owner = nullptr);
    ~TVEXADialog() override;

    TVEXATaskDialog *Dialog() const { return FDialog; }

    void SetErrorType(TVEXAErrorType Value);
    void SetButtons(TCommonButtons Value);
    QString VerificationText() const;
    void SetVerificationText(const QString &Value);
    TVEXADialogTyp DialogType() const { return FDialogType; }
    void SetDialogType(TVEXADialogTyp Value);
    // State of the verification box after the last Show with DontAsk. Writing sets whether the next Show
    // displays anything: false suppresses it (it answers -1).
    bool AskResult() const { return FAskResult; }
    void SetAskResult(bool Value);
    // Chosen radio button after the last Show with radio buttons, counted from 1.
    int RadioResult() const { return FRadioResult; }
    void SetInstructionText(const QString &Value);
    QString InstructionText() const { return FInstructionText; }
    // Offers the verification box "Nicht erneut nachfragen".
    bool DontAsk() const { return FDontAsk; }
    void SetDontAsk(bool Value);
    // Appends a custom button (the next Show answers 100 for the first).
    QString CustomButton() const { return FCustomButton; }
    void SetCustomButton(const QString &Value);
    // Kept in the wrapper only; the dialog shows its own Footer.
    QString FooterText() const { return FFooterText; }
    void SetFooterText(const QString &Value) { FFooterText = Value; }
    void SetOnDialogHyperlinkClick(std::function<void(const QString &href)> Handler);

    void AddRadioButton(const QString &Text);

    // Shows the dialog with Content and answers the id of the button that closed it (1 OK, 2 Cancel, 6 Yes, 7 No,
    // 100... custom buttons), or -1 when AskResult was set to false.
    int Show(const QString &Content);
    int Show(const QString &Content, const QString &ExpandControlText);
    int Show(const QString &Content, const QString &ExpandControlText, const QString &ExpandedText);

    void Info(const QString &Content);
    void Warning(const QString &Content);
    void Error(const QString &Content);
    int Question(const QString &Content);
    int QuestionCancel(const QString &Content);
    int ErrorQuestion(const QString &Content);
    int WarningAsk(const QString &Content);

    // The version part of the title: "%d.%d.%d.%d", then " DEBUG" (flag bit 1), " BETA" (bit 2) and
    // " PRIVATE" (bit 8) in this order.
    static QString VersionText(int Major, int Minor, int Release, int Build, unsigned FileFlags);
    // The running program's version text, from its build constants.
    static QString VersionText();

private:
    enum class TShowForm { Plain, ExpandControl, Expanded };
    int DoShow(TShowForm Form, const QString &Content, const QString &ExpandControlText, const QString &ExpandedText);
    void ResetAfterShow();
    void DialogClosed();

    TVEXATaskDialog *FDialog = nullptr;
    QStringList FSLCustomButton;
    TVEXADialogTyp FDialogType = dtOKCancel;
    bool FDontAsk = false;
    bool FIsShow = true;
    bool FAskResult = false;
    bool FIsRadioButton = false;
    int FRadioResult = 0;
    QString FCustomButton;
    QString FInstructionText;
    QString FFooterText;
};

} // namespace kivo
