/*
 * Builds and runs a modal message dialog with icon, texts, radio buttons, custom and common
 * buttons, a verification box and a footer. TVEXATaskDialog holds the settings, and each Execute
 * throws the old widgets away, builds new ones, sizes and centres the window and reads the results
 * back. TVEXADialog wraps it with ready-made message kinds and button sets. Its settings are meant
 * for a single call: set kind, buttons and extras first, then call Show, after which the buttons,
 * radio buttons and verification box are reset.
 */
#include "ui/vexadialog.h"

#include "kivo_version.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#ifndef KIVO_VERSION_FILEFLAGS
// Without flags from the build the version text gets no suffix.
#define KIVO_VERSION_FILEFLAGS 0
#endif

namespace kivo {

namespace {

const QString kDontAskText = QStringLiteral("Nicht erneut nachfragen");

// The limits apply to the text column alone; icon, spacing and margins come on top.
constexpr int kMinTextWidth = 320;
constexpr int kMaxTextWidth = 520;
constexpr int kMargin = 12;

// Joins a button flag to the id that Execute returns for it and to its caption, in which & marks
// the shortcut letter.
struct CommonButtonInfo
{
    TCommonButton flag;
    int id;
    const char16_t *text;
};

// In the order the task dialog lays them out.
constexpr CommonButtonInfo kCommonButtons[] = {
    {cbOK, idOK, u"OK"},
    {cbYes, idYes, u"&Ja"},
    {cbNo, idNo, u"&Nein"},
    {cbRetry, idRetry, u"&Wiederholen"},
    {cbCancel, idCancel, u"Abbrechen"},
    {cbClose, idClose, u"&Schließen"},
};

// Every line break (CR LF, LF CR, LF, CR) as one LF.
QString normalizedBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (i + 1 < text.size()) {
                const QChar next = text.at(i + 1);
                // Two different break characters in a row count as one break, two equal ones as
                // two. So CR LF gives one LF, while LF LF keeps its empty line.
                if ((next == QLatin1Char('\r') || next == QLatin1Char('\n')) && next != c)
                    ++i;
            }
            out += QLatin1Char('\n');
        } else {
            out += c;
        }
    }
    return out;
}

// Group 1 is the address, group 2 the link text. The link text is matched as short as possible, or
// two links in one text would merge into one. Only an anchor whose single attribute is a
// double-quoted href matches; other tags remain ordinary text. The pattern is compiled once, at
// first use.
const QRegularExpression &anchorPattern()
{
    static const QRegularExpression re(QStringLiteral("<a\\s+href\\s*=\\s*\"([^\"]*)\"\\s*>(.*?)</a>"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    return re;
}

QString escapedWithBreaks(const QString &text)
{
    // Escaping comes first; the other way round the inserted line break tags would be escaped too.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// Text with hyperlinks becomes rich text in which only the links are markup; other text stays plain.
bool hasLinks(const QString &text)
{
    return anchorPattern().match(text).hasMatch();
}

// Walks from link to link: the text before each one is escaped, the link is rebuilt from its two
// captured parts, and pos moves behind it. With one link from 6 to 30, characters 0 to 5 are
// escaped, then the link is written, then the rest from 30 on. Without a link the whole text is
// just escaped.
QString richWithLinks(const QString &text)
{
    QString html;
    qsizetype pos = 0;
    auto it = anchorPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        html += escapedWithBreaks(text.mid(pos, m.capturedStart() - pos));
        // Both values go into one arg call, which replaces the placeholders in a single pass. With
        // chained calls a percent sequence inside the address, such as %20, could be taken for a
        // placeholder.
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(m.captured(1).toHtmlEscaped(), escapedWithBreaks(m.captured(2)));
        pos = m.capturedEnd();
    }
    html += escapedWithBreaks(text.mid(pos));
    return html;
}

QStyle::StandardPixmap standardPixmap(TTaskDialogIcon icon)
{
    switch (icon) {
    case tiWarning:
        return QStyle::SP_MessageBoxWarning;
    case tiQuestion:
        return QStyle::SP_MessageBoxQuestion;
    case tiError:
        return QStyle::SP_MessageBoxCritical;
    case tiShield:
        return QStyle::SP_VistaShield;
    case tiInformation:
    case tiBlank:
        break;
    }
    // Information is also the answer for tiBlank, but Build creates no icon label in that case.
    return QStyle::SP_MessageBoxInformation;
}

// Measures line by line, so a text of many short lines asks for no more width than its longest
// one. An empty text gives 0.
int longestLineWidth(const QFontMetrics &fm, const QString &text)
{
    int width = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

TVEXATaskDialog::TVEXATaskDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VEXATaskDialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // UpdateSize fixes the window size itself, so the layout must not impose a size of its own.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
}

TVEXATaskDialog::~TVEXATaskDialog() = default;

// The id and widget lists run in parallel, so one index serves both. An id without a button gives
// null, which Build uses to detect an unusable default.
QPushButton *TVEXATaskDialog::Button(int id) const
{
    const qsizetype i = FButtonIds.indexOf(id);
    return i < 0 ? nullptr : FButtonWidgets.at(i);
}

void TVEXATaskDialog::ClearBuilt()
{
    // Deleting the body deletes all widgets built inside it, so every pointer and list that refers
    // to them is reset along with it. On the first run the body is null and the delete does
    // nothing.
    delete FBody;
    FBody = nullptr;
    FButtonWidgets.clear();
    FButtonIds.clear();
    FRadioWidgets.clear();
    FVerificationBox = nullptr;
    FExpandControl = nullptr;
    FInstructionLabel = nullptr;
    FContentLabel = nullptr;
    FExpandedLabel = nullptr;
    FFooterLabel = nullptr;
}

void TVEXATaskDialog::SetTextLabel(QLabel *label, const QString &text)
{
    const QString shown = normalizedBreaks(text);
    // Tested on the normalised text, the same text that is then converted, so the escaping step
    // finds LF as the only kind of break.
    if (hasLinks(shown)) {
        label->setTextFormat(Qt::RichText);
        label->setText(richWithLinks(shown));
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // If the label opened links itself, it would not emit linkActivated, and the handler in
        // LinkActivated would be bypassed.
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this, &TVEXATaskDialog::LinkActivated);
    } else {
        label->setTextFormat(Qt::PlainText);
        label->setText(shown);
    }
    label->setWordWrap(true);
}

// Expects ClearBuilt to have run, since it adds a new body to the layout without removing an old
// one. It reads the settings and leaves them unchanged, apart from working out FEscapeResult.
void TVEXATaskDialog::Build()
{
    FBody = new QWidget(this);
    auto *body = new QVBoxLayout(FBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    layout()->addWidget(FBody);

    // Width of the text column: the longest line of the texts, within limits; longer lines wrap.
    QFont instructionFont = font();
    instructionFont.setBold(true);
    instructionFont.setPointSizeF(instructionFont.pointSizeF() * 1.25);
    const QFontMetrics fm(font());
    int textWidth = std::max({longestLineWidth(QFontMetrics(instructionFont), FInstruction),
                              longestLineWidth(fm, normalizedBreaks(FContent)),
                              longestLineWidth(fm, normalizedBreaks(FExpandedText))});
    // A radio caption starts to the right of its mark, so 30 pixels are added to its measured
    // width.
    for (const QString &radio : FRadioButtons)
        textWidth = std::max(textWidth, fm.horizontalAdvance(radio) + 30);
    // A widest line of 200 gives 208 and is raised to 320; 400 gives 408 and stays; 700 gives 708,
    // is cut to 520 and wraps.
    textWidth = std::clamp(textWidth + 8, kMinTextWidth, kMaxTextWidth);

    // Main area: white, icon on the left, instruction, content, expanded text and radio buttons on the right.
    auto *main = new QFrame(FBody);
    main->setObjectName(QStringLiteral("taskMain"));
    main->setAutoFillBackground(true);
    QPalette mainPalette = main->palette();
    // The automatic background is painted in the Window role, so that role takes the Base colour
    // used for text fields.
    mainPalette.setColor(QPalette::Window, mainPalette.color(QPalette::Base));
    main->setPalette(mainPalette);
    auto *mainRow = new QHBoxLayout(main);
    mainRow->setContentsMargins(kMargin, kMargin + 2, kMargin + 4, kMargin + 4);
    mainRow->setSpacing(10);
    if (FIcon != tiBlank) {
        auto *icon = new QLabel(main);
        icon->setObjectName(QStringLiteral("lblIcon"));
        QIcon pic = style()->standardIcon(standardPixmap(FIcon), nullptr, this);
        // A style need not supply every standard picture; the information icon then stands in.
        if (pic.isNull())
            pic = style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
        icon->setPixmap(pic.pixmap(32, 32));
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        icon->setFixedWidth(36);
        mainRow->addWidget(icon, 0, Qt::AlignTop);
    }
    auto *column = new QWidget(main);
    // The fixed width decides where the labels wrap, and so the height that UpdateSize asks the
    // layout for.
    column->setFixedWidth(textWidth);
    auto *texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    mainRow->addWidget(column, 1);

    if (!FInstruction.isEmpty()) {
        FInstructionLabel = new QLabel(column);
        FInstructionLabel->setObjectName(QStringLiteral("lblInstruction"));
        FInstructionLabel->setFont(instructionFont);
        QPalette p = FInstructionLabel->palette();
        p.setColor(QPalette::WindowText, QColor(0x00, 0x33, 0x99));
        FInstructionLabel->setPalette(p);
        SetTextLabel(FInstructionLabel, FInstruction);
        texts->addWidget(FInstructionLabel);
    }
    if (!FContent.isEmpty()) {
        FContentLabel = new QLabel(column);
        FContentLabel->setObjectName(QStringLiteral("lblContent"));
        SetTextLabel(FContentLabel, FContent);
        texts->addWidget(FContentLabel);
    }
    if (!FExpandedText.isEmpty()) {
        FExpandedLabel = new QLabel(column);
        FExpandedLabel->setObjectName(QStringLiteral("lblExpanded"));
        SetTextLabel(FExpandedLabel, FExpandedText);
        // Hidden widgets take no room in a layout, so the dialog first opens at its small size.
        FExpandedLabel->setVisible(false);
        texts->addWidget(FExpandedLabel);
    }
    for (qsizetype i = 0; i < FRadioButtons.size(); ++i) {
        auto *radio = new QRadioButton(FRadioButtons.at(i), column);
        radio->setObjectName(QStringLiteral("rbRadio%1").arg(FirstRadioButtonId + i));
        // The first choice is preselected, so a dialog with radio buttons closes with a choice
        // made. The buttons exclude one another because they share the column as parent.
        radio->setChecked(i == 0);
        FRadioWidgets << radio;
        texts->addWidget(radio);
    }
    // Takes up spare height, so the texts stay at the top when the icon is taller than they are.
    texts->addStretch(1);

    // Button area: grey, expand control on the left, custom then common buttons on the right,
    // the verification box below.
    auto *bottom = new QFrame(FBody);
    bottom->setObjectName(QStringLiteral("taskButtons"));
    bottom->setFrameShape(QFrame::NoFrame);
    auto *bottomCol = new QVBoxLayout(bottom);
    bottomCol->setContentsMargins(kMargin, 10, kMargin, 10);
    bottomCol->setSpacing(8);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    bottomCol->addLayout(buttonRow);
    if (!FExpandedText.isEmpty()) {
        // Each caption falls back to the other one and only then to the German default. If only
        // the expand text is set, the control shows it in both states.
        const QString expandText = !FExpandControlText.isEmpty()     ? FExpandControlText
                                   : !FCollapseControlText.isEmpty() ? FCollapseControlText
                                                                     : QStringLiteral("Details einblenden");
        const QString collapseText = !FCollapseControlText.isEmpty() ? FCollapseControlText
                                     : !FExpandControlText.isEmpty() ? FExpandControlText
                                                                     : QStringLiteral("Details ausblenden");
        FExpandControl = new QToolButton(bottom);
        FExpandControl->setObjectName(QStringLiteral("btnExpand"));
        FExpandControl->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        FExpandControl->setAutoRaise(true);
        FExpandControl->setCheckable(true);
        FExpandControl->setArrowType(Qt::DownArrow);
        FExpandControl->setText(expandText);
        // The captions are captured by value, because the local strings are gone by the time the
        // user toggles the control.
        connect(FExpandControl, &QToolButton::toggled, this, [this, expandText, collapseText](bool on) {
            FExpandControl->setArrowType(on ? Qt::UpArrow : Qt::DownArrow);
            FExpandControl->setText(on ? collapseText : expandText);
            if (FExpandedLabel)
                FExpandedLabel->setVisible(on);
            // Called after the label changed its visibility, so that the window grows or shrinks
            // with it.
            UpdateSize();
        });
        buttonRow->addWidget(FExpandControl);
    }
    buttonRow->addStretch(1);

    auto addButton = [&](const QString &text, int id) {
        auto *button = new QPushButton(text, bottom);
        button->setObjectName(QStringLiteral("btn%1").arg(id));
        button->setAutoDefault(true);
        button->setMinimumWidth(88);
        // The id is copied into the lambda, which runs long after Build has returned.
        connect(button, &QPushButton::clicked, this, [this, id] { ButtonClicked(id); });
        FButtonWidgets << button;
        FButtonIds << id;
        buttonRow->addWidget(button);
    };
    // Custom buttons get consecutive ids in list order: the first returns FirstCustomButtonId, the
    // third FirstCustomButtonId + 2.
    for (qsizetype i = 0; i < FCustomButtons.size(); ++i)
        addButton(FCustomButtons.at(i), FirstCustomButtonId + int(i));
    for (const CommonButtonInfo &info : kCommonButtons)
        if (FCommonButtons.testFlag(info.flag))
            addButton(QString::fromUtf16(info.text), info.id);
    // Guarantees at least one button; the choice of the default below takes the first one and
    // needs a list that is not empty.
    if (FButtonWidgets.isEmpty())
        addButton(QStringLiteral("OK"), idOK);

    // Esc and the close button: Cancel when there is one, OK when OK is the only button, else nothing.
    if (FButtonIds.contains(idCancel))
        FEscapeResult = idCancel;
    else if (FButtonIds.size() == 1 && FButtonIds.first() == idOK)
        FEscapeResult = idOK;
    else
        FEscapeResult = 0;

    QPushButton *defaultButton = Button(FDefaultButton);
    // A default id of 0, or one whose button is not in this dialog, falls back to the first button
    // from the left.
    if (!defaultButton)
        defaultButton = FButtonWidgets.first();
    defaultButton->setDefault(true);
    defaultButton->setFocus(Qt::OtherFocusReason);

    if (!FVerificationText.isEmpty()) {
        FVerificationBox = new QCheckBox(FVerificationText, bottom);
        FVerificationBox->setObjectName(QStringLiteral("cbVerification"));
        // The box starts with the stored result, so whoever sets the text also decides whether it
        // is ticked at first.
        FVerificationBox->setChecked(FVerifyResult);
        bottomCol->addWidget(FVerificationBox);
    }
    body->addWidget(main, 1);
    auto *line = new QFrame(FBody);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    body->addWidget(line);
    body->addWidget(bottom);

    if (!FFooter.isEmpty()) {
        auto *footerLine = new QFrame(FBody);
        footerLine->setFrameShape(QFrame::HLine);
        footerLine->setFrameShadow(QFrame::Sunken);
        body->addWidget(footerLine);
        auto *footer = new QWidget(FBody);
        auto *footerRow = new QHBoxLayout(footer);
        footerRow->setContentsMargins(kMargin, 8, kMargin, 10);
        FFooterLabel = new QLabel(footer);
        FFooterLabel->setObjectName(QStringLiteral("lblFooter"));
        SetTextLabel(FFooterLabel, FFooter);
        footerRow->addWidget(FFooterLabel, 1);
        body->addWidget(footer);
    }
}

void TVEXATaskDialog::UpdateSize()
{
    // Wrapped texts need their height for the width the dialog takes, which box layouts only give on request.
    QLayout *lay = layout();
    // Drops the size hints cached before a label was shown or hidden.
    lay->invalidate();
    const int width = lay->totalSizeHint().width();
    const int height = lay->hasHeightForWidth() ? lay->totalHeightForWidth(width) : lay->totalSizeHint().height();
    // The user cannot resize the window, but a later call simply sets another fixed size.
    setFixedSize(width, height);
}

void TVEXATaskDialog::ButtonClicked(int id)
{
    done(id);
}

// QDialog sends both Esc and the close button here. Without a call to done the dialog stays open,
// so a question with only Yes and No has to be answered by one of its buttons.
void TVEXATaskDialog::reject()
{
    if (FEscapeResult != 0)
        done(FEscapeResult);
}

void TVEXATaskDialog::LinkActivated(const QString &href)
{
    if (OnDialogHyperlinkClick)
        OnDialogHyperlinkClick(href);
    else
        QDesktopServices::openUrl(QUrl(href));
}

// Blocks until the dialog is closed and returns the id of the button. The order matters: old
// widgets go first, the size must be known before centring, and the results are read while the
// widgets still exist. They stay until the next Execute or the destructor.
int TVEXATaskDialog::Execute()
{
    ClearBuilt();
    setWindowTitle(FTitle);
    Build();
    UpdateSize();

    // Centred on the active window, else on the screen.
    QWidget *owner = QApplication::activeWindow();
    QRect area;
    if (owner && owner != this)
        area = owner->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());

    FRadioButtonResult = 0;
    const int result = exec();
    // Without a box the stored result stays as it was set before the call.
    if (FVerificationBox)
        FVerifyResult = FVerificationBox->isChecked();
    // The result keeps the 0 from above when no radio button was built; otherwise the second
    // button gives FirstRadioButtonId + 1.
    for (qsizetype i = 0; i < FRadioWidgets.size(); ++i)
        if (FRadioWidgets.at(i)->isChecked())
            FRadioButtonResult = FirstRadioButtonId + int(i);
    // Comes last because the handler may clear the settings; the results are already stored by
    // then.
    if (OnDialogClose)
        OnDialogClose();
    return result;
}

// ---------------------------------------------------------------------------------------------------------------

TVEXADialog::TVEXADialog(QObject *Owner) : QObject(Owner), FDialog(new TVEXATaskDialog)
{
    SetErrorType(etEmpty);
    FDialog->SetTitle(QGuiApplication::applicationDisplayName().toUpper() + QLatin1Char(' ') + VersionText());
    FIsShow = true;
    FDialog->OnDialogClose = [this] { DialogClosed(); };
}

TVEXADialog::~TVEXADialog()
{
    // The task dialog was created without a parent, so this object has to delete it.
    delete FDialog;
}

// Every kind but etEmpty overwrites the instruction line, so a text of one's own has to be set
// with SetInstructionText after this call. etEmpty changes the icon only.
void TVEXADialog::SetErrorType(TVEXAErrorType Value)
{
    switch (Value) {
    case etEmpty:
        FDialog->SetIcon(tiBlank);
        break;
    case etInfo:
        FDialog->SetIcon(tiInformation);
        FDialog->SetInstruction(QStringLiteral("Information"));
        break;
    case etWarning:
        FDialog->SetIcon(tiWarning);
        FDialog->SetInstruction(QStringLiteral("Warnung"));
        break;
    case etFatal:
        FDialog->SetIcon(tiError);
        FDialog->SetInstruction(QStringLiteral("Fehler"));
        break;
    case etSuccess:
        FDialog->SetIcon(tiInformation);
        FDialog->SetInstruction(QStringLiteral("Erfolgreich"));
        break;
    case etQuestion:
        FDialog->SetIcon(tiQuestion);
        FDialog->SetInstruction(QStringLiteral("Vorgang fortsetzen?"));
        break;
    }
}

void TVEXADialog::SetButtons(TCommonButtons Value)
{
    FDialog->SetCommonButtons(Value);
}

QString TVEXADialog::VerificationText() const
{
    return FDialog->VerificationText();
}

void TVEXADialog::SetVerificationText(const QString &Value)
{
    FDialog->SetVerificationText(Value);
    // A box with a text starts ticked; without a text the result is reset to false.
    FDialog->SetVerifyResult(!Value.isEmpty());
}

void TVEXADialog::SetDialogType(TVEXADialogTyp Value)
{
    FDialogType = Value;
    // Only dtCustom keeps the captions that were added before this call.
    if (Value != dtCustom)
        FDialog->CustomButtons().clear();
    switch (Value) {
    case dtOKCancel:
        FDialog->SetCommonButtons(cbOK | cbCancel);
        // The declining button is the default in the question types, so Enter pressed at once does
        // not confirm.
        FDialog->SetDefaultButton(idCancel);
        break;
    case dtYesNo:
        FDialog->SetCommonButtons(cbYes | cbNo);
        FDialog->SetDefaultButton(idNo);
        break;
    case dtOkAsk:
        FDialog->SetCommonButtons(cbOK);
        // No button has the id 0, so Build picks the first one, here OK.
        FDialog->SetDefaultButton(0);
        SetDontAsk(true);
        break;
    case dtYesNoAsk:
        FDialog->SetCommonButtons(cbYes | cbNo);
        FDialog->SetDefaultButton(idNo);
        SetDontAsk(true);
        break;
    case dtNone:
        FDialog->SetCommonButtons({});
        FDialog->SetDefaultButton(0);
        SetDontAsk(false);
        break;
    case dtCustom:
        FDialog->SetCommonButtons({});
        // Also switches the showing on again, so SetAskResult(false) has an effect only when it
        // comes after this type is set. The default button is left as it was.
        SetDontAsk(false);
        break;
    case dtYesNoCancel:
        FDialog->SetCommonButtons(cbYes | cbNo | cbCancel);
        FDialog->SetDefaultButton(idNo);
        break;
    }
}

void TVEXADialog::SetAskResult(bool Value)
{
    // False makes the next Show return -1 without opening the dialog.
    FIsShow = Value;
}

void TVEXADialog::SetInstructionText(const QString &Value)
{
    FInstructionText = Value;
    FDialog->SetInstruction(Value);
}

void TVEXADialog::SetDontAsk(bool Value)
{
    FDontAsk = Value;
    if (Value) {
        SetVerificationText(kDontAskText);
    } else {
        SetVerificationText(QString());
        // Only switching the question off restores the showing; switching it on leaves an earlier
        // SetAskResult in force.
        FIsShow = true;
    }
}

void TVEXADialog::SetCustomButton(const QString &Value)
{
    FCustomButton = Value;
    // Each call adds one more button, and the order of the calls decides the ids. The whole list
    // is copied to the dialog every time.
    FSLCustomButton << Value;
    FDialog->CustomButtons() = FSLCustomButton;
}

void TVEXADialog::SetOnDialogHyperlinkClick(std::function<void(const QString &)> Handler)
{
    FDialog->OnDialogHyperlinkClick = std::move(Handler);
}

void TVEXADialog::AddRadioButton(const QString &Text)
{
    FDialog->RadioButtons() << Text;
    // DoShow needs this flag, because DialogClosed has emptied the dialog's radio list by the time
    // the result is converted.
    FIsRadioButton = true;
}

int TVEXADialog::Show(const QString &Content)
{
    return DoShow(TShowForm::Plain, Content, QString(), QString());
}

int TVEXADialog::Show(const QString &Content, const QString &ExpandControlText)
{
    return DoShow(TShowForm::ExpandControl, Content, ExpandControlText, QString());
}

int TVEXADialog::Show(const QString &Content, const QString &ExpandControlText, const QString &ExpandedText)
{
    return DoShow(TShowForm::Expanded, Content, ExpandControlText, ExpandedText);
}

int TVEXADialog::DoShow(TShowForm Form, const QString &Content, const QString &ExpandControlText,
                        const QString &ExpandedText)
{
    // The per-call settings are reset however the showing ends.
    struct ResetGuard
    {
        TVEXADialog *self;
        // Runs on the early return and on an exception too, so a setting cannot leak into the next
        // message.
        ~ResetGuard() { self->ResetAfterShow(); }
    } guard{this};

    // The guard still resets everything, including FIsShow, so the suppression lasts for one call
    // only.
    if (!FIsShow)
        return -1;
    FDialog->SetContent(Content);
    if (Form == TShowForm::ExpandControl) {
        FDialog->SetExpandControlText(ExpandControlText);
    } else if (Form == TShowForm::Expanded) {
        FDialog->SetExpandControlText(ExpandControlText);
        // The control carries the same caption whether the details are open or closed.
        FDialog->SetCollapseControlText(ExpandControlText);
        FDialog->SetExpandedText(ExpandedText);
    }
    const int result = FDialog->Execute();
    // The answer of an earlier dialog stays in FAskResult when this one did not ask.
    if (FDontAsk)
        FAskResult = FDialog->VerifyResult();
    if (FIsRadioButton)
        FRadioResult = FDialog->RadioButtonResult() - (FirstRadioButtonId - 1);
    return result;
}

// Leaves no buttons, no verification box and no radio buttons, with the showing switched on. A
// following Show without a dialog type then gets the single OK button that Build adds.
void TVEXADialog::ResetAfterShow()
{
    FDialog->SetCommonButtons({});
    SetDontAsk(false);
    if (FIsRadioButton) {
        FIsRadioButton = false;
        FDialog->RadioButtons().clear();
    }
    FSLCustomButton.clear();
    FDialog->CustomButtons().clear();
}

// Called from inside Execute, before DoShow reads the verification result and before
// ResetAfterShow runs. The OK button set here is therefore replaced by an empty set soon after.
void TVEXADialog::DialogClosed()
{
    FDialog->CustomButtons().clear();
    FDialog->RadioButtons().clear();
    FDialog->SetExpandControlText(QString());
    FDialog->SetExpandedText(QString());
    // Goes straight to the task dialog. The method of this class with the same name would also set
    // the verification result to false, and DoShow would lose the user's answer.
    FDialog->SetVerificationText(QString());
    FDialog->SetCommonButtons(cbOK);
}

// Sets no dialog type, so buttons chosen beforehand are kept. The same holds for Warning and
// Error; all three drop the button id.
void TVEXADialog::Info(const QString &Content)
{
    SetErrorType(etInfo);
    Show(Content);
}

void TVEXADialog::Warning(const QString &Content)
{
    SetErrorType(etWarning);
    Show(Content);
}

void TVEXADialog::Error(const QString &Content)
{
    SetErrorType(etFatal);
    Show(Content);
}

// Returns idYes or idNo, or -1 when SetAskResult(false) was called before. Callers should compare
// with idYes instead of testing for nonzero. No is the default button, and Esc does nothing.
int TVEXADialog::Question(const QString &Content)
{
    SetErrorType(etQuestion);
    SetDialogType(dtYesNo);
    return Show(Content);
}

// Has a Cancel button, so Esc and the close button end it with idCancel; Enter answers No at
// first.
int TVEXADialog::QuestionCancel(const QString &Content)
{
    SetErrorType(etQuestion);
    SetDialogType(dtYesNoCancel);
    return Show(Content);
}

int TVEXADialog::ErrorQuestion(const QString &Content)
{
    SetErrorType(etFatal);
    SetDialogType(dtYesNo);
    return Show(Content);
}

// Offers OK and Cancel with Cancel as the default, and adds no verification box. Esc counts as
// Cancel.
int TVEXADialog::WarningAsk(const QString &Content)
{
    SetErrorType(etWarning);
    SetDialogType(dtOKCancel);
    return Show(Content);
}

QString TVEXADialog::VersionText(int Major, int Minor, int Release, int Build, unsigned FileFlags)
{
    QString text = QString::asprintf("%d.%d.%d.%d", Major, Minor, Release, Build);
    if (FileFlags & 0x1)
        text += QStringLiteral(" DEBUG");
    if (FileFlags & 0x2)
        text += QStringLiteral(" BETA");
    if (FileFlags & 0x8)
        text += QStringLiteral(" PRIVATE");
    return text;
}

QString TVEXADialog::VersionText()
{
    return VersionText(KIVO_VERSION_MAJOR, KIVO_VERSION_MINOR, KIVO_VERSION_RELEASE, KIVO_VERSION_BUILD,
                       unsigned(KIVO_VERSION_FILEFLAGS));
}

} // namespace kivo
