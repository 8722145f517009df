#include "plugin/forms/suchform.h"

#include "plugin/forms/kivopagecontrol.h"
#include "plugin/forms/kivopanel.h"
#include "plugin/forms/kivopictures.h"
#include "plugin/forms/kivotoolbutton.h"
#include "plugin/logic/condition.h"
#include "plugin/logic/findlog.h"
#include "plugin/logic/hostinterface.h"
#include "plugin/logic/searchlayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <exception>

namespace kivo::find {

namespace {

constexpr quint32 kToolPanelColor = 15132390;

const QString kTypeHint = QStringLiteral("(A)lphanumerisch\n(D)atum\n(J)a/Nein\n(N)umerisch\n(T)ext");
const QString kTypeLabelHint = QStringLiteral(
    "Mögliche Datentypen\nT = Text/Blob\nA = Alphanumerisch\nN = Numerisch\nD = Datum, Date\nJ  = Ja/Nein, Yes/No");

QComboBox *MakeList(QWidget *parent, const QString &name, int width)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setFixedWidth(width);
    box->setMaxVisibleItems(20);
    return box;
}

QLineEdit *MakeEdit(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(150);
    return edit;
}

TKIVOToolbutton *MakeButton(const QString &name, const QString &caption, int width, const QPixmap &picture)
{
    auto *b = new TKIVOToolbutton;
    b->setObjectName(name);
    b->setText(caption);
    b->SetPicture(picture);
    b->SetRounded(true);
    // The width the dialog gives it, or more when the caption would be cut in the plug-in's font.
    b->setFixedWidth(qMax(width, b->sizeHint().width()));
    return b;
}

// Applies part n of a stored index group to a list; an index the list does not have selects nothing.
void ApplyIndex(QComboBox *box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

template <size_t N> void StoreIndexes(std::array<int, N> &target, const std::array<QComboBox *, N> &lists)
{
    for (size_t i = 0; i < N; ++i)
        target[i] = lists[i]->currentIndex();
}

template <size_t N> void StoreTexts(std::array<QString, N> &target, const std::array<QLineEdit *, N> &edits)
{
    for (size_t i = 0; i < N; ++i)
        target[i] = edits[i]->text().trimmed();
}

} // namespace

TSuchForm::TSuchForm(const TSuchFormSetup &setup, QWidget *parent) : QDialog(parent), FSetup(setup)
{
    BuildForm();
    FormCreate();
}

TSuchForm::~TSuchForm()
{
    delete FHeaderImages;
}

void TSuchForm::BuildForm()
{
    setWindowTitle(FSetup.Caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    pnlMain = new TKIVOInfoPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->SetHeadline(QStringLiteral("Erweiterte Artikelsuche"));
    pnlMain->SetHeadtext(QString());
    FHeaderImages = new TKIVOImageList;
    FHeaderImages->Add(SearchHeaderPicture());
    pnlMain->SetHeaderImages(FHeaderImages);
    pnlMain->SetHeaderImageIndex(0);
    outer->addWidget(pnlMain, 1);

    auto *mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(6, pnlMain->CaptionHeight() + 4, 6, 6);
    PC = new TKIVOPageControl(pnlMain);
    PC->setObjectName(QStringLiteral("PC"));
    mainLayout->addWidget(PC);

    tsVonBis = BuildVonBisPage();
    PC->addTab(tsVonBis, QStringLiteral("Von-Bis"));

    tsIndividuell = new QWidget;
    tsIndividuell->setObjectName(QStringLiteral("tsIndividuell"));
    auto *memoLayout = new QVBoxLayout(tsIndividuell);
    Memo1 = new QPlainTextEdit(tsIndividuell);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    Memo1->setFont(mono);
    Memo1->setPlainText(FSetup.MemoText);
    memoLayout->addWidget(Memo1);
    PC->addTab(tsIndividuell, QStringLiteral("Individuell"));
    PC->SetHideAllTabs(true);
    PC->setCurrentWidget(tsVonBis);

    pnlTools = new TKIVOPanel(this);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    pnlTools->SetColor(kToolPanelColor);
    btnPage = MakeButton(QStringLiteral("btnPage"), QStringLiteral("Individuell"), 100, PagePicture());
    FClearButton = MakeButton(FSetup.ClearName, FSetup.ClearCaption, 100, ClearPicture());
    KIVOToolbutton2 = MakeButton(QStringLiteral("KIVOToolbutton2"), QStringLiteral("Abbrechen"), 100, CancelPicture());
    FOkButton = MakeButton(FSetup.OkName, QStringLiteral("OK"), 86, OkPicture());
    pnlTools->AddLeft(btnPage);
    pnlTools->AddLeft(new TKIVOSeparator);
    pnlTools->AddLeft(FClearButton);
    pnlTools->AddLeft(new TKIVOSeparator);
    pnlTools->AddRight(new TKIVOSeparator);
    pnlTools->AddRight(KIVOToolbutton2);
    pnlTools->AddRight(new TKIVOSeparator);
    pnlTools->AddRight(FOkButton);
    outer->addWidget(pnlTools);

    connect(btnPage, &QAbstractButton::clicked, this, &TSuchForm::btnPageClick);
    connect(FClearButton, &QAbstractButton::clicked, this, &TSuchForm::ClearFields);
    connect(KIVOToolbutton2, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(FOkButton, &QAbstractButton::clicked, this, [this] {
        BitBtn1Click();
        accept();
    });
    setFixedSize(900, 640);
}

QWidget *TSuchForm::BuildVonBisPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsVonBis"));
    auto *pageLayout = new QHBoxLayout(page);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    pageLayout->addLayout(grid, 1);

    auto *lblAuswahl = new QLabel(QStringLiteral("Auswahl:"), page);
    auto *lblTyp = new QLabel(QStringLiteral("Typ"), page);
    lblTyp->setToolTip(kTypeLabelHint);
    auto *lblVon = new QLabel(QStringLiteral("Von / In"), page);
    auto *lblBis = new QLabel(QStringLiteral("Bis"), page);
    grid->addWidget(lblAuswahl, 0, 1);
    grid->addWidget(lblTyp, 0, 2);
    grid->addWidget(lblVon, 0, 3);
    grid->addWidget(lblBis, 0, 4);

    for (int r = 0; r < IncludeRows; ++r) {
        const QString n = QString::number(r + 1);
        if (r > 0) {
            JvCBop[size_t(r)] = MakeList(page, QStringLiteral("JvCB%1op").arg(n), 44);
            grid->addWidget(JvCBop[size_t(r)], r + 1, 0);
        }
        JvCB[size_t(r)] = MakeList(page, QStringLiteral("JvCB%1").arg(n), 190);
        JvCBTyp[size_t(r)] = MakeList(page, QStringLiteral("JvCB%1Typ").arg(n), 48);
        JvCBVON[size_t(r)] = MakeEdit(page, QStringLiteral("JvCB%1VON").arg(n));
        JvCBBIS[size_t(r)] = MakeEdit(page, QStringLiteral("JvCB%1BIS").arg(n));
        grid->addWidget(JvCB[size_t(r)], r + 1, 1);
        grid->addWidget(JvCBTyp[size_t(r)], r + 1, 2);
        grid->addWidget(JvCBVON[size_t(r)], r + 1, 3);
        grid->addWidget(JvCBBIS[size_t(r)], r + 1, 4);
        connect(JvCB[size_t(r)], &QComboBox::currentIndexChanged, this, [this, r] { JvCBChange(r + 1); });
    }
    JvCBop[1]->setToolTip(QStringLiteral("(u)nd (o)der"));
    if (FSetup.TypeHint)
        JvCBTyp[0]->setToolTip(kTypeHint);
    JvCBVON[0]->setToolTip(QStringLiteral("Bitte geben Sie Ihre Artikelnummer ein  "));
    JvCBBIS[0]->setToolTip(QStringLiteral("Bitte denken Sie daran, das der zweite Wert höher ist!"));

    auto *lblNo = new QLabel(QStringLiteral("Ausschliessen:"), page);
    grid->addWidget(lblNo, IncludeRows + 1, 1, 1, 2);
    grid->setRowMinimumHeight(IncludeRows + 1, 28);
    grid->setAlignment(lblNo, Qt::AlignBottom);
    for (int r = 0; r < ExcludeRows; ++r) {
        const QString n = QString::number(r + 1);
        const int row = IncludeRows + 2 + r;
        JvNoCB[size_t(r)] = MakeList(page, QStringLiteral("JvNoCB%1").arg(n), 190);
        JvNoCBTyp[size_t(r)] = MakeList(page, QStringLiteral("JvNoCB%1Typ").arg(n), 48);
        JvNoCBVON[size_t(r)] = MakeEdit(page, QStringLiteral("JvNoCB%1VON").arg(n));
        JvNoCBBIS[size_t(r)] = MakeEdit(page, QStringLiteral("JvNoCB%1BIS").arg(n));
        grid->addWidget(JvNoCB[size_t(r)], row, 1);
        grid->addWidget(JvNoCBTyp[size_t(r)], row, 2);
        grid->addWidget(JvNoCBVON[size_t(r)], row, 3);
        grid->addWidget(JvNoCBBIS[size_t(r)], row, 4);
        connect(JvNoCB[size_t(r)], &QComboBox::currentIndexChanged, this, [this, r] { JvNoCBChange(r + 1); });
    }
    grid->setRowStretch(IncludeRows + 2 + ExcludeRows, 1);

    auto *side = new QVBoxLayout;
    auto *examples = new QGroupBox(QStringLiteral("Beispiele"), page);
    examples->setObjectName(QStringLiteral("gbBeispiele"));
    auto *exampleGrid = new QGridLayout(examples);
    exampleGrid->setVerticalSpacing(4);
    const std::pair<QString, QString> samples[] = {
        {QStringLiteral("1000"), QStringLiteral("3000")},
        {QStringLiteral("1,3,5,8,15"), QStringLiteral("<ohne Eingabe>")},
        {QStringLiteral("A,C,F,Z"), QStringLiteral("<ohne Eingabe>")},
    };
    const std::tuple<QString, QString, QString> described[] = {
        {QStringLiteral("Meier/Maier/Meiermann:"), QStringLiteral("M_ier*"), QStringLiteral("<ohne Eingabe>")},
        {QStringLiteral("Alle eMails von GMX:"), QStringLiteral("*GMX*"), QStringLiteral("<ohne Eingabe>")},
        {QStringLiteral("Von Aachen bis Freiburg:"), QStringLiteral("A*"), QStringLiteral("F?*")},
    };
    int er = 0;
    exampleGrid->addWidget(new QLabel(QStringLiteral("<b>Von / In</b>"), examples), er, 0);
    exampleGrid->addWidget(new QLabel(QStringLiteral("<b>Bis</b>"), examples), er, 1);
    ++er;
    for (const auto &[from, to] : samples) {
        exampleGrid->addWidget(new QLabel(from.toHtmlEscaped(), examples), er, 0);
        exampleGrid->addWidget(new QLabel(to.toHtmlEscaped(), examples), er, 1);
        ++er;
    }
    for (const auto &[what, from, to] : described) {
        exampleGrid->addWidget(new QLabel(what, examples), er++, 0, 1, 2);
        exampleGrid->addWidget(new QLabel(from.toHtmlEscaped(), examples), er, 0);
        exampleGrid->addWidget(new QLabel(to.toHtmlEscaped(), examples), er, 1);
        ++er;
    }
    side->addWidget(examples);
    side->addStretch(1);
    cbSQLAnzeige = new QCheckBox(QStringLiteral("SQL-Anzeige"), page);
    cbSQLAnzeige->setObjectName(QStringLiteral("cbSQLAnzeige"));
    side->addWidget(cbSQLAnzeige);
    pageLayout->addLayout(side);
    return page;
}

void TSuchForm::FormCreate()
{
    ApplyUserFieldCaptions(*FSetup.Catalogue, FSetup.FirstUserField, FSetup.SettingsKey);

    QStringList captions;
    for (const Feld &f : *FSetup.Catalogue)
        captions << f.Name;
    {
        // Filling and loading the lists is no change by the user: the field-change handlers run below.
        std::vector<QSignalBlocker> blockers;
        for (QComboBox *b : JvCB)
            blockers.emplace_back(b);
        for (QComboBox *b : JvNoCB)
            blockers.emplace_back(b);
        for (QComboBox *op : JvCBop) {
            if (!op)
                continue;
            op->addItems({QStringLiteral("U"), QStringLiteral("O")});
            op->setCurrentIndex(-1);
        }
        for (QComboBox *b : JvCB) {
            b->addItems(captions);
            b->setCurrentIndex(-1);
        }
        for (QComboBox *b : JvNoCB) {
            b->addItems(captions);
            b->setCurrentIndex(-1);
        }
        for (QComboBox *b : JvCBTyp)
            b->clear();
        for (QComboBox *b : JvNoCBTyp)
            b->clear();

        const TStoredLayout layout(HostInterface().ReadUserString(FSetup.LayoutKey, QStringLiteral("DATA"), QString()));
        cbSQLAnzeige->setChecked(layout.Value(QStringLiteral("SQLAnzeige")) == QLatin1String("1"));
        if (layout.Has(QStringLiteral("JvCBxOP")))
            for (int i = 1; i < IncludeRows; ++i)
                ApplyIndex(JvCBop[size_t(i)], layout.Index(QStringLiteral("JvCBxOP"), i));
        if (layout.Has(QStringLiteral("JvCBx")))
            for (int i = 0; i < IncludeRows; ++i)
                ApplyIndex(JvCB[size_t(i)], layout.Index(QStringLiteral("JvCBx"), i + 1));
        if (layout.Has(QStringLiteral("JvNoCBx")))
            for (int i = 0; i < ExcludeRows; ++i)
                ApplyIndex(JvNoCB[size_t(i)], layout.Index(QStringLiteral("JvNoCBx"), i + 1));
        const std::pair<QString, QLineEdit *const *> textGroups[] = {
            {QStringLiteral("JvCBxVON"), JvCBVON.data()},
            {QStringLiteral("JvNoCBxVON"), JvNoCBVON.data()},
            {QStringLiteral("JvCBxBIS"), JvCBBIS.data()},
            {QStringLiteral("JvNoCBxBIS"), JvNoCBBIS.data()},
        };
        for (const auto &[key, edits] : textGroups) {
            if (!layout.Has(key))
                continue;
            const int count = key.startsWith(QLatin1String("JvNo")) ? ExcludeRows : IncludeRows;
            for (int i = 0; i < count; ++i)
                edits[i]->setText(layout.Text(key, i + 1));
        }

        for (int r = 1; r <= IncludeRows; ++r)
            JvCBChange(r);
        for (int r = 1; r <= ExcludeRows; ++r)
            JvNoCBChange(r);

        if (layout.Has(QStringLiteral("JvCBxTyp")))
            for (int i = 0; i < IncludeRows; ++i)
                ApplyIndex(JvCBTyp[size_t(i)], layout.Index(QStringLiteral("JvCBxTyp"), i + 1));
        if (layout.Has(QStringLiteral("JvNoCBxTyp")))
            for (int i = 0; i < ExcludeRows; ++i)
                ApplyIndex(JvNoCBTyp[size_t(i)], layout.Index(QStringLiteral("JvNoCBxTyp"), i + 1));
    }
}

void TSuchForm::FieldChange(QComboBox *field, QComboBox *type)
{
    type->clear();
    const int index = field->currentIndex();
    if (index > 0 && index < int(FSetup.Catalogue->size())) {
        const QChar letter = (*FSetup.Catalogue)[size_t(index)].Typ;
        type->addItem(QString(letter));
        if (letter == QLatin1Char('A'))
            type->addItem(QStringLiteral("N"));
    }
    if (type->currentIndex() < 0 && type->count() > 0)
        type->setCurrentIndex(0);
}

void TSuchForm::JvCBChange(int row)
{
    FieldChange(JvCB[size_t(row - 1)], JvCBTyp[size_t(row - 1)]);
}

void TSuchForm::JvNoCBChange(int row)
{
    FieldChange(JvNoCB[size_t(row - 1)], JvNoCBTyp[size_t(row - 1)]);
}

void TSuchForm::btnPageClick()
{
    if (PC->currentWidget() == tsVonBis) {
        PC->setCurrentWidget(tsIndividuell);
        btnPage->setText(QStringLiteral("Von/Bis"));
    } else {
        PC->setCurrentWidget(tsVonBis);
        btnPage->setText(QStringLiteral("Individuell"));
    }
}

void TSuchForm::ClearFields()
{
    const QSignalBlocker memoBlock(Memo1);
    for (QComboBox *op : JvCBop)
        if (op)
            op->setCurrentIndex(0);
    for (size_t i = 0; i < size_t(IncludeRows); ++i) {
        const QSignalBlocker block(JvCB[i]);
        JvCB[i]->setCurrentIndex(0);
        JvCBTyp[i]->clear();
        JvCBVON[i]->clear();
        JvCBBIS[i]->clear();
    }
    for (size_t i = 0; i < size_t(ExcludeRows); ++i) {
        const QSignalBlocker block(JvNoCB[i]);
        JvNoCB[i]->setCurrentIndex(0);
        JvNoCBTyp[i]->clear();
        JvNoCBVON[i]->clear();
        JvNoCBBIS[i]->clear();
    }
    Memo1->clear();
}

QString TSuchForm::RowCondition(QComboBox *field, QComboBox *type, QLineEdit *from, QLineEdit *to)
{
    const int index = field->currentIndex();
    if (index <= 0 || index >= int(FSetup.Catalogue->size()) || type->currentIndex() < 0)
        return QString();
    const QString typeText = type->currentText();
    QString condition;
    BuildRowCondition(from->text(), to->text(), (*FSetup.Catalogue)[size_t(index)].DBName, condition,
                      typeText.isEmpty() ? QChar() : typeText.at(0),
                      [this](const QString &text) { ShowMessage(text); });
    return condition;
}

void TSuchForm::BitBtn1Click()
{
    if (PC->currentWidget() == tsIndividuell)
        return;
    Memo1->clear();
    TConditionLines lines;
    for (size_t i = 0; i < size_t(IncludeRows); ++i) {
        const QString condition = RowCondition(JvCB[i], JvCBTyp[i], JvCBVON[i], JvCBBIS[i]);
        lines.AddInclude(condition, JvCBop[i] ? JvCBop[i]->currentText().left(1) : QString());
    }
    for (size_t i = 0; i < size_t(ExcludeRows); ++i)
        lines.AddExclude(RowCondition(JvNoCB[i], JvNoCBTyp[i], JvNoCBVON[i], JvNoCBBIS[i]));
    Memo1->setPlainText(lines.Lines().join(QLatin1Char('\n')));
    if (cbSQLAnzeige->isChecked() && !Memo1->toPlainText().isEmpty())
        ShowMessage(Memo1->toPlainText());
}

QString TSuchForm::ConditionText() const
{
    QString text = Memo1->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void TSuchForm::FormClose()
{
    TSearchLayout layout;
    layout.SQLAnzeige = cbSQLAnzeige->isChecked();
    for (size_t i = 1; i < size_t(IncludeRows); ++i)
        layout.OP[i - 1] = JvCBop[i]->currentIndex();
    StoreIndexes(layout.CB, JvCB);
    StoreIndexes(layout.NoCB, JvNoCB);
    StoreIndexes(layout.CBTyp, JvCBTyp);
    StoreIndexes(layout.NoCBTyp, JvNoCBTyp);
    StoreTexts(layout.CBVON, JvCBVON);
    StoreTexts(layout.NoCBVON, JvNoCBVON);
    StoreTexts(layout.CBBIS, JvCBBIS);
    StoreTexts(layout.NoCBBIS, JvNoCBBIS);
    HostInterface().WriteUserString(FSetup.LayoutKey, QStringLiteral("DATA"), layout.ToCommaText());
}

void TSuchForm::done(int result)
{
    if (!FClosed) {
        FClosed = true;
        // Runs inside the modal loop: a failure of the host's store is logged and the dialog still closes.
        try {
            FormClose();
        } catch (const std::exception &e) {
            qCWarning(lcFind) << "The search layout could not be stored:" << e.what();
        } catch (...) {
            qCWarning(lcFind) << "The search layout could not be stored.";
        }
    }
    QDialog::done(result);
}

void TSuchForm::ShowMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("KivoMessage"));
    box.exec();
}

} // namespace kivo::find
