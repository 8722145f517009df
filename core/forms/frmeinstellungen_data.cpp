// The settings dialog's data-bound pages: the quick-access pads, the till locations and the company data, and the
// small widgets the pages are made of.

#include "core/forms/frmeinstellungen.h"

#include "core/dm1.h"
#include "core/forms/frmeinstellungen_p.h"
#include "core/forms/frmtradegroups.h"
#include "core/forms/ikivosettingsdialogs.h"
#include "core/idialogs.h"
#include "core/texts/plainmessage.h"
#include "platform/db/dberror.h"
#include "ui/dbkivogrid.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

// ---- small widgets -------------------------------------------------------------------------------------------------

TSettingsRadioGroup::TSettingsRadioGroup(const QString &Title, QWidget *Parent)
    : QGroupBox(Title, Parent), FGroup(new QButtonGroup(this))
{
    // The layout installs itself on the group box, and SetItems later reaches it through layout(),
    // so it has to exist before the first items arrive.
    new QVBoxLayout(this);
    // idClicked comes from the user's clicks and not from setChecked, so SetItemIndex can show a
    // stored value without calling OnChange.
    connect(FGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (OnChange)
            OnChange(id);
    });
}

// Replaces the buttons with one per item. An identical list returns at once and so keeps the
// present selection and any hidden items; a different list deletes the old buttons, after which
// nothing is selected until SetItemIndex is called.
void TSettingsRadioGroup::SetItems(const QStringList &Items)
{
    if (Items == FItems)
        return;
    FItems = Items;
    // buttons() returns a list of its own, so taking buttons out of the group does not disturb the
    // loop. Deleting a button also removes it from the layout.
    for (QAbstractButton *b : FGroup->buttons()) {
        FGroup->removeButton(b);
        delete b;
    }
    // The list position becomes the button's id in the group. SetItemIndex, ItemIndex,
    // SetItemVisible, Button and the OnChange argument all rely on this numbering, which starts at
    // 0.
    for (int i = 0; i < Items.size(); ++i) {
        auto *b = new QRadioButton(Items.at(i), this);
        FGroup->addButton(b, i);
        layout()->addWidget(b);
    }
}

// Selects the button with this id. An index that has no button, such as -1, clears the selection
// instead.
void TSettingsRadioGroup::SetItemIndex(int Index)
{
    if (QAbstractButton *b = FGroup->button(Index)) {
        b->setChecked(true);
        return;
    }
    // nothing selected
    FGroup->setExclusive(false);
    // An exclusive group refuses to uncheck its checked button, so exclusivity has to be off while
    // this loop runs and is restored afterwards.
    for (QAbstractButton *b : FGroup->buttons())
        b->setChecked(false);
    FGroup->setExclusive(true);
}

// Returns -1 when no button is checked, which SetItemIndex in turn accepts as "nothing selected".
int TSettingsRadioGroup::ItemIndex() const
{
    return FGroup->checkedId();
}

// Hiding leaves the button in the group, so the indexes of the other items do not move and a
// hidden item can still be the selected one. An unknown index is ignored.
void TSettingsRadioGroup::SetItemVisible(int Index, bool Visible)
{
    if (QAbstractButton *b = FGroup->button(Index))
        b->setVisible(Visible);
}

// The result is null for an unknown index. The pointer stays valid only until SetItems builds a
// different list, because the old buttons are deleted there.
QAbstractButton *TSettingsRadioGroup::Button(int Index) const
{
    return FGroup->button(Index);
}

TSettingsColorButton::TSettingsColorButton(QWidget *Parent) : QPushButton(Parent)
{
    setMinimumWidth(90);
    connect(this, &QPushButton::clicked, this, [this] { Pick(); });
    SetColor(clSilver);
}

// The values keep red in the lowest byte: "Rot" is 0x0000FF and "Blau" is 0xFF0000. This is the
// reverse of the usual RGB notation, so new entries must be written in the same order.
const std::vector<std::pair<QString, TColor>> &TSettingsColorButton::NamedColors()
{
    static const std::vector<std::pair<QString, TColor>> colors = {
        {u"Schwarz"_s, 0x000000}, {u"Kastanienbraun"_s, 0x000080}, {u"Grün"_s, 0x008000}, {u"Olivgrün"_s, 0x008080},
        {u"Marineblau"_s, 0x800000}, {u"Violett"_s, 0x800080}, {u"Blaugrün"_s, 0x808000}, {u"Grau"_s, 0x808080},
        {u"Silber"_s, 0xC0C0C0}, {u"Rot"_s, 0x0000FF}, {u"Hellgrün"_s, 0x00FF00}, {u"Gelb"_s, 0x00FFFF},
        {u"Blau"_s, 0xFF0000}, {u"Fuchsia"_s, 0xFF00FF}, {u"Aqua"_s, 0xFFFF00}, {u"Weiß"_s, 0xFFFFFF}};
    return colors;
}

// Only stores the colour and redraws the swatch. OnChange is not called here, which lets a binder
// show a record's colour without writing it back.
void TSettingsColorButton::SetColor(TColor Value)
{
    FColor = Value;
    QPixmap swatch(40, 14);
    swatch.fill(ToQColor(Value));
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

// Lets the user choose a colour, from the menu of named colours when Style is 1 and from the
// colour dialog otherwise. OnChange runs only after a real choice, even if it equals the old
// colour; closing the menu or dialog changes nothing.
void TSettingsColorButton::Pick()
{
    // The optional separates "cancelled" from black, whose value 0 is a valid choice.
    std::optional<TColor> chosen;
    if (Style == 1) {
        QMenu menu(this);
        for (const auto &[name, color] : NamedColors()) {
            QPixmap swatch(16, 16);
            swatch.fill(ToQColor(color));
            QAction *a = menu.addAction(QIcon(swatch), name);
            a->setData(color);
        }
        if (QAction *a = menu.exec(mapToGlobal(rect().bottomLeft())))
            chosen = a->data().toUInt();
    } else {
        const QColor c = QColorDialog::getColor(ToQColor(FColor), this, u"Farbe"_s);
        if (c.isValid())
            chosen = FromQColor(c);
    }
    if (!chosen)
        return;
    SetColor(*chosen);
    if (OnChange)
        OnChange(*chosen);
}

// Ties the binder to its dataset. The callback keeps the binder's address, so the object must not
// be copied or moved elsewhere; the pages create binders on the heap and hand over only the
// pointer.
TSettingsFieldBinder::TSettingsFieldBinder(db::DataSet *DataSet) : FDataSet(DataSet)
{
    FLink.SetOnChange([this] { Refresh(); });
    FLink.SetDataSet(DataSet);
}

// Brings the widgets in line with the current row: enables or disables them, runs the show
// functions in the order of binding, then calls OnRefresh. It is the path from data to screen,
// while Write is the path back.
void TSettingsFieldBinder::Refresh()
{
    // A first record being inserted into an empty dataset counts as a row, otherwise its fields
    // could not be filled in.
    const bool rows = FDataSet->Active() && (!FDataSet->IsEmpty() || FDataSet->State() == db::DataSetState::Insert);
    // Showing a value can raise the same signals as user input, QSpinBox::valueChanged for one.
    // While this flag is set Write ignores them, so merely moving to another row does not put it
    // into edit state.
    FShowing = true;
    for (QWidget *w : FWidgets)
        w->setEnabled(rows && !FDataSet->ReadOnly());
    for (const auto &show : FShow)
        show();
    FShowing = false;
    if (OnRefresh)
        OnRefresh();
}

// Stores a user's input in the current row. A dataset in Browse state is switched to Edit first,
// and the input is dropped if Edit returns false; in Edit or Insert state the value goes straight
// to the field. Nothing is posted here. A database error is passed to OnError and does not leave
// the signal handler.
void TSettingsFieldBinder::Write(const QString &Field, const QVariant &Value)
{
    if (FShowing || !FDataSet->Active())
        return;
    try {
        if (FDataSet->State() == db::DataSetState::Browse && !FDataSet->Edit())
            return;
        FDataSet->FieldByName(Field).SetValue(Value);
    } catch (const db::DbError &e) {
        if (OnError)
            OnError(e.message());
    }
}

namespace {

// The current row's value of a field (invalid without a row).
QVariant current(db::DataSet *DataSet, const QString &Field)
{
    // Uses the same rule for "there is a row" as Refresh, so a disabled widget shows an empty
    // value.
    if (!DataSet->Active() || (DataSet->IsEmpty() && DataSet->State() != db::DataSetState::Insert))
        return {};
    // A field name the dataset does not know gives an invalid value, so the widget shows its empty
    // state.
    const db::Field *f = DataSet->FindField(Field);
    return f ? f->Value() : QVariant();
}

} // namespace

// Binds a line edit to a field. The binder is captured by the connected handler and must therefore
// live as long as the widget can send signals; this holds for the other bind methods too.
void TSettingsFieldBinder::Text(QLineEdit *Edit, const QString &Field)
{
    FWidgets.push_back(Edit);
    FShow.push_back([this, Edit, Field] {
        const QString t = current(FDataSet, Field).toString();
        // setText moves the cursor to the end of the line. Skipping equal text keeps the cursor in
        // place if a refresh arrives while the user types in the middle of a word.
        if (Edit->text() != t)
            Edit->setText(t);
    });
    // textEdited reports typing but not setText, so showing a row does not reach Write from here.
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [this, Field](const QString &t) { Write(Field, t); });
}

// Shows any non-zero number as checked and a missing value as unchecked, but stores just 1 or 0.
void TSettingsFieldBinder::Check(QCheckBox *Box, const QString &Field)
{
    FWidgets.push_back(Box);
    FShow.push_back([this, Box, Field] { Box->setChecked(current(FDataSet, Field).toInt() != 0); });
    QObject::connect(Box, &QCheckBox::clicked, Box, [this, Field](bool on) { Write(Field, on ? 1 : 0); });
}

// Binds a spin box, which limits what it shows to its range. With a range of 20 to 1000, a stored
// 5000 appears as 1000 and emits valueChanged(1000); because FShowing is set, the record keeps
// 5000 until the user changes the number.
void TSettingsFieldBinder::Number(QSpinBox *Box, const QString &Field)
{
    FWidgets.push_back(Box);
    FShow.push_back([this, Box, Field] { Box->setValue(current(FDataSet, Field).toInt()); });
    QObject::connect(Box, &QSpinBox::valueChanged, Box, [this, Field](int v) { Write(Field, v); });
}

// Binds a combo box whose items stand in the same order as Values: entry i of the box stores
// Values[i]. The list is copied into both handlers, so it must be complete at the time of the
// call.
void TSettingsFieldBinder::Choice(QComboBox *Box, const QString &Field, const QVariantList &Values)
{
    FWidgets.push_back(Box);
    FShow.push_back([this, Box, Field, Values] {
        const QVariant v = current(FDataSet, Field);
        int index = -1;
        // Values are compared as text, so a number 9 matches a field that delivers "9". If a value
        // occurs twice the last position wins; without a match the index stays -1 and the box is
        // blank.
        for (int i = 0; i < Values.size(); ++i)
            if (v.isValid() && Values.at(i).toString() == v.toString())
                index = i;
        Box->setCurrentIndex(index);
    });
    // activated is sent for a choice by the user and not for setCurrentIndex. The range check
    // guards against a box that has more items than there are values.
    QObject::connect(Box, &QComboBox::activated, Box, [this, Field, Values](int i) {
        if (i >= 0 && i < Values.size())
            Write(Field, Values.at(i));
    });
}

// Binds a colour button and takes over its single OnChange slot, so another handler set earlier on
// the button is replaced. Without a value the button turns silver.
void TSettingsFieldBinder::Color(TSettingsColorButton *Button, const QString &Field)
{
    FWidgets.push_back(Button);
    FShow.push_back([this, Button, Field] {
        const QVariant v = current(FDataSet, Field);
        Button->SetColor(v.isValid() ? TColor(v.toLongLong()) : clSilver);
    });
    Button->OnChange = [this, Field](TColor c) { Write(Field, qint64(c)); };
}

// ---- the dialog's services -----------------------------------------------------------------------------------------

void TfrmEinstellungen::SetServices(TDM1 *DM, IKIVOSettingsDialogs *Dialogs)
{
    // Either service may be null. BuildCompanyPage yields an empty page while FDM is null, so the
    // services have to be set before that page is built; the country lists of the pages wait for
    // FDM by themselves.
    FDM = DM;
    FDialogs = Dialogs;
}

void TfrmEinstellungen::ShowError(const QString &Text)
{
    if (FDM && FDM->frmDialog)
        ShowMessageDialog(FDM->frmDialog, peError, Text);
    else
        QMessageBox::critical(this, tools::ApplicationTitle(), Text);
}

// A ConfirmDelete callback replaces the message box completely. In the box, only "Yes" confirms;
// closing it counts as a refusal.
bool TfrmEinstellungen::AskDelete()
{
    if (ConfirmDelete)
        return ConfirmDelete();
    return QMessageBox::question(this, tools::ApplicationTitle(), u"Datensatz löschen?"_s) == QMessageBox::Yes;
}

// Creates the picker on first use and then returns the same instance. Its settings survive from
// one showing to the next, so callers must set them before exec.
TfrmTradeGroups *TfrmEinstellungen::frmTradeGroups()
{
    if (!FfrmTradeGroups)
        FfrmTradeGroups = std::make_unique<TfrmTradeGroups>(FClients, this);
    return FfrmTradeGroups.get();
}

// ---- the pads ------------------------------------------------------------------------------------------------------

namespace {

// The font sizes of a pad button.
const QStringList kFontSizeNames = {u"Sehr Klein"_s, u"Klein"_s, u"Mittel"_s, u"Groß"_s, u"Sehr Groß"_s};
// Runs parallel to kFontSizeNames: "Mittel" at index 2 stores 9. A new size needs an entry at the
// same position in both lists.
const QVariantList kFontSizes = {7, 8, 9, 10, 11};

// Runs a dataset action of a button; a refused action shows its message.
void runAction(QWidget *Owner, const std::function<void()> &Action)
{
    // Only db::DbError is handled here; other exception types travel on to the caller.
    try {
        Action();
    } catch (const db::DbError &e) {
        QMessageBox::critical(Owner, tools::ApplicationTitle(), e.message());
    }
}

} // namespace

// Builds the editing page for one kind of pad. Both kinds share the layout and differ in object
// names, the article number column, the price check box and the clickable preview. The query of
// that kind must already exist and must not be replaced later, because the handlers keep its plain
// pointer.
QWidget *TfrmEinstellungen::BuildPadPage(TKIVOPadKind Kind)
{
    const bool article = Kind == TKIVOPadKind::Article;
    TKIVOQuickAccessQuery *pad = article ? FqryTouchArticle.get() : FqryTradeGroups.get();
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);

    auto *grid = new TDBKIVOGrid(page);
    grid->setObjectName(article ? u"grdKasseSchnellzugriff"_s : u"grdTradeGroups"_s);
    if (article)
        grid->AddColumn(u"ARTNUM"_s, u"Artikelnummer"_s, 120);
    grid->AddColumn(u"KURZNAME"_s, u"Bezeichnung"_s, 200);
    grid->AddColumn(u"KATEGORIE_NAME"_s, u"Kategorie"_s, 140);
    grid->AddColumn(u"SORT"_s, u"Sort"_s, 50);
    grid->SetDataSource(pad);
    grid->SetSortIndicatorVisible(true);
    // Sorting is done by reopening the query in a new order, so the grid is told not to sort by
    // itself.
    grid->OnCanSort = [this, grid, pad](int col, bool &canSort) {
        canSort = false;
        grdKasseSchnellzugriffCanSort(grid, col, *pad);
    };
    (article ? grdKasseSchnellzugriff : grdTradeGroups) = grid;

    auto *editors = new QWidget(page);
    auto *form = new QFormLayout(editors);
    auto *edCaption = new QLineEdit(editors);
    edCaption->setObjectName(article ? u"edKurzname"_s : u"edTradeGroupKurzname"_s);
    auto *edCategory = new QLineEdit(editors);
    edCategory->setObjectName(article ? u"edKategorie"_s : u"edTradeGroupKategorie"_s);
    auto *btnColor = new TSettingsColorButton(editors);
    btnColor->setObjectName(article ? u"btnFarbe"_s : u"btnTradeGroupFarbe"_s);
    auto *btnFontColor = new TSettingsColorButton(editors);
    btnFontColor->setObjectName(article ? u"btnFontFarbe"_s : u"btnTradeGroupFontFarbe"_s);
    ColorPickers.push_back(btnColor);
    ColorPickers.push_back(btnFontColor);
    auto *cboSize = new QComboBox(editors);
    cboSize->setObjectName(article ? u"cboFontGroesse"_s : u"cboTradeGroupFontGroesse"_s);
    cboSize->addItems(kFontSizeNames);
    auto *cbBold = new QCheckBox(u"Fett"_s, editors);
    cbBold->setObjectName(article ? u"cbFontFett"_s : u"cbTradeGroupFontFett"_s);
    auto *seWidth = new QSpinBox(editors);
    seWidth->setObjectName(article ? u"seButtonBreite"_s : u"seTradeGroupButtonBreite"_s);
    seWidth->setRange(20, 1000);
    auto *seHeight = new QSpinBox(editors);
    seHeight->setObjectName(article ? u"seButtonHoehe"_s : u"seTradeGroupButtonHoehe"_s);
    seHeight->setRange(20, 1000);
    form->addRow(u"Beschriftung"_s, edCaption);
    form->addRow(u"Kategorie"_s, edCategory);
    form->addRow(u"Farbe"_s, btnColor);
    form->addRow(u"Schriftfarbe"_s, btnFontColor);
    form->addRow(u"Schriftgröße"_s, cboSize);
    form->addRow(QString(), cbBold);
    // Stays null for trade groups, and the binding further down checks for that.
    QCheckBox *cbPrice = nullptr;
    if (article) {
        cbPrice = new QCheckBox(u"Preis anzeigen"_s, editors);
        cbPrice->setObjectName(u"cbPreisAnzeigen"_s);
        form->addRow(QString(), cbPrice);
    }
    form->addRow(u"Breite"_s, seWidth);
    form->addRow(u"Höhe"_s, seHeight);

    auto *demo = new TVEXAButton(u"Vorschau"_s, editors);
    demo->setObjectName(article ? u"btnDemo"_s : u"btnTradeGroupDemo"_s);
    demo->setMinimumSize(100, 60);
    form->addRow(u"Vorschau"_s, demo);

    auto *btnNew = new TVEXAButton(u"Neu"_s, editors);
    auto *btnPost = new TVEXAButton(u"Speichern"_s, editors);
    auto *btnCancelEdit = new TVEXAButton(u"Abbrechen"_s, editors);
    auto *btnDelete = new TVEXAButton(u"Löschen"_s, editors);
    btnNew->setObjectName(article ? u"btnNewArticle"_s : u"AdvGlowButton1"_s);
    btnPost->setObjectName(article ? u"btnPostArticle"_s : u"btnPostTradeGroup"_s);
    btnCancelEdit->setObjectName(article ? u"btnCancelArticle"_s : u"btnCancelTradeGroup"_s);
    btnDelete->setObjectName(article ? u"btnDeleteArticle"_s : u"btnDeleteTradeGroup"_s);
    auto *actions = new QGridLayout;
    actions->addWidget(btnNew, 0, 0);
    actions->addWidget(btnDelete, 0, 1);
    actions->addWidget(btnPost, 1, 0);
    actions->addWidget(btnCancelEdit, 1, 1);
    form->addRow(actions);
    for (TVEXAButton *b : {btnNew, btnPost, btnCancelEdit, btnDelete})
        b->setMinimumSize(100, 36);
    // The kind's buttons go into its own members. UpdatePreview finds the preview button through
    // them, and it does nothing as long as the member is null.
    if (article) {
        btnNewArticle = btnNew;
        btnDeleteArticle = btnDelete;
        btnPostArticle = btnPost;
        btnCancelArticle = btnCancelEdit;
        btnDemo = demo;
    } else {
        AdvGlowButton1 = btnNew;
        btnDeleteTradeGroup = btnDelete;
        btnPostTradeGroup = btnPost;
        btnCancelTradeGroup = btnCancelEdit;
        btnTradeGroupDemo = demo;
    }

    layout->addWidget(grid, 3);
    layout->addWidget(editors, 2);

    // Moving the pointer into FBinders leaves the binder at its address, so the handlers that
    // captured it remain valid.
    auto binder = std::make_unique<TSettingsFieldBinder>(pad);
    binder->Text(edCaption, u"KURZNAME"_s);
    binder->Text(edCategory, u"KATEGORIE_NAME"_s);
    binder->Color(btnColor, u"FARBE"_s);
    binder->Color(btnFontColor, u"FONT_FARBE"_s);
    binder->Choice(cboSize, u"FONT_GROESSE"_s, kFontSizes);
    binder->Check(cbBold, u"FONT_FETT"_s);
    if (cbPrice)
        binder->Check(cbPrice, u"PREIS_ANZEIGEN"_s);
    binder->Number(seWidth, u"BUTTON_BREITE"_s);
    binder->Number(seHeight, u"BUTTON_HOEHE"_s);
    binder->OnError = [this](const QString &t) { ShowError(t); };
    // Each refresh of the row also redraws the preview, so the preview needs no handlers on the
    // separate editors.
    binder->OnRefresh = [this, Kind] { UpdatePreview(Kind); };
    FBinders.push_back(std::move(binder));

    connect(btnNew, &QPushButton::clicked, this, [this, article] {
        if (article)
            btnNewArticleClick();
        else
            AdvGlowButton1Click();
    });
    connect(btnPost, &QPushButton::clicked, this, [this, pad] { runAction(this, [pad] { pad->Post(); }); });
    connect(btnCancelEdit, &QPushButton::clicked, this, [pad] { pad->Cancel(); });
    // The user is asked only if there is a row to delete, as the conditions are checked from left
    // to right.
    connect(btnDelete, &QPushButton::clicked, this, [this, pad] {
        if (pad->Active() && !pad->IsEmpty() && AskDelete())
            runAction(this, [pad] { pad->Delete(); });
    });
    if (article)
        connect(demo, &QPushButton::clicked, this, [this] { btnDemoClick(); });
    return page;
}

// Paints the preview button from the current row of the dataset, not from the editors. Without a
// row it falls back to a silver button with black, regular 8 point text.
void TfrmEinstellungen::UpdatePreview(TKIVOPadKind Kind)
{
    TVEXAButton *demo = Kind == TKIVOPadKind::Article ? btnDemo : btnTradeGroupDemo;
    TKIVOQuickAccessQuery *pad = Kind == TKIVOPadKind::Article ? FqryTouchArticle.get() : FqryTradeGroups.get();
    if (!demo)
        return;
    TVEXAButtonAppearance look = TVEXAButton::StandardAppearance();
    TColor color = clSilver, fontColor = 0;
    int size = 8;
    bool bold = false;
    QString caption = u"Vorschau"_s;
    const bool row = pad->Active() && (!pad->IsEmpty() || pad->State() == db::DataSetState::Insert);
    if (row) {
        color = TColor(pad->FieldByName(u"FARBE"_s).AsInteger());
        fontColor = TColor(pad->FieldByName(u"FONT_FARBE"_s).AsInteger());
        size = int(pad->FieldByName(u"FONT_GROESSE"_s).AsInteger());
        bold = pad->FieldByName(u"FONT_FETT"_s).AsInteger() != 0;
        caption = pad->FieldByName(u"KURZNAME"_s).AsString();
        // A freshly inserted row has no caption yet and would leave the button blank. An existing
        // row with an empty caption is shown as it is.
        if (pad->State() == db::DataSetState::Insert && caption.isEmpty())
            caption = u"Vorschau"_s;
    }
    // All four states get the same colour, so the preview does not change under the mouse or when
    // pressed.
    for (auto *face : {&look.Normal, &look.Hot, &look.Down, &look.Checked})
        *face = {color, color, color, color};
    look.TextColor = look.TextColorHot = look.TextColorDown = look.TextColorChecked = fontColor;
    look.BorderColor = color;
    demo->SetAppearance(look);
    QFont font = demo->font();
    // QFont accepts only point sizes above zero, so a row without a font size, which reads as 0,
    // is shown with 8.
    font.setPointSize(size > 0 ? size : 8);
    font.setBold(bold);
    demo->setFont(font);
    demo->setText(caption);
    // btnDemoClick reads the bold setting back from this property when it copies the button.
    demo->setProperty("previewBold", bold);
}

// Shows the article button in its real size in a window of its own, copying caption, colours and
// font from the preview button. The size comes from the row, or is 100 by 60 if there is none.
void TfrmEinstellungen::btnDemoClick()
{
    if (!FqryTouchArticle || !FqryTouchArticle->Active())
        return;
    QDialog preview(this, Qt::Tool);
    preview.setObjectName(u"frmPreview"_s);
    preview.setWindowTitle(u"Vorschau"_s);
    const bool row = !FqryTouchArticle->IsEmpty() || FqryTouchArticle->State() == db::DataSetState::Insert;
    const int width = row ? int(FqryTouchArticle->FieldByName(u"BUTTON_BREITE"_s).AsInteger()) : 100;
    const int height = row ? int(FqryTouchArticle->FieldByName(u"BUTTON_HOEHE"_s).AsInteger()) : 60;
    // The window is twice the button's size and the button starts at a quarter of it. For 100 by
    // 60 the window is 200 by 120 and the button sits at (50, 30), leaving equal margins on
    // opposite sides.
    preview.resize(2 * width, 2 * height);
    auto *button = new TVEXAButton(btnDemo->text(), &preview);
    button->SetAppearance(btnDemo->Appearance());
    QFont font = btnDemo->font();
    font.setBold(btnDemo->property("previewBold").toBool());
    button->setFont(font);
    button->setGeometry(width / 2, height / 2, width, height);
    const QRect owner = geometry();
    // Width and height are half the window's size, so subtracting them from the centre of the
    // dialog centres the preview over it.
    preview.move(owner.center() - QPoint(width, height));
    // The preview lives on the stack, so FPreview is valid only while it is shown and is reset
    // before the method ends. If PreviewShown is set, it receives the window in place of the
    // blocking exec.
    FPreview = &preview;
    if (PreviewShown)
        PreviewShown(preview);
    else
        preview.exec();
    FPreview = nullptr;
}

// Reorders the pad by the clicked column. A column without a field name is ignored.
void TfrmEinstellungen::grdKasseSchnellzugriffCanSort(TDBKIVOGrid *Grid, int Col, TKIVOQuickAccessQuery &Pad)
{
    const int col = Col;
    const QString field = Grid->ColumnFieldName(col).toUpper();
    if (field.isEmpty())
        return;
    // The first click on a column sorts ascending and the next one reverses it: with SORT
    // ascending, a click gives descending, and another gives ascending again. Changing to a
    // different column starts ascending.
    const bool descending = Pad.OrderField() == field && !Pad.OrderDescending();
    runAction(this, [&] {
        Pad.OpenPad(field, descending);
        // Reached only if the query could be reopened, so the arrow does not announce an order
        // that failed.
        Grid->SetSortColumn(col, descending);
    });
}

// Opens the sort dialog for the configured cash register, then reloads the pad to pick up a
// changed order. Nothing happens if the dialog service is not available.
void TfrmEinstellungen::btnSortTouchArticleClick()
{
    if (!FDialogs || !FDialogs->HasSortTouchArticle())
        return;
    FDialogs->ShowSortTouchArticle(FSettings.CashRegisterNumber.toInt());
    runAction(this, [this] { FqryTouchArticle->Refresh(); });
}

// The article dialog reports a chosen article through the callback, which adds it to the pad. The
// refresh after the dialog returns then shows the rows as stored.
void TfrmEinstellungen::btnNewArticleClick()
{
    if (!FDialogs)
        return;
    FDialogs->ShowArticleDialog(FSettings.PriceLevel(), [this](qint32 id) { OnAddItem(id); });
    runAction(this, [this] { FqryTouchArticle->Refresh(); });
}

// An article that already has a button is not an error: AddButton answers Present and the user
// gets a plain message. Database errors go through runAction.
void TfrmEinstellungen::OnAddItem(qint32 ArticleId)
{
    runAction(this, [&] {
        if (FqryTouchArticle->AddButton(ArticleId) == TKIVOQuickAccessQuery::TAddResult::Present)
            ShowPlainMessage(u"Artikel bereits vorhanden!"_s);
    });
}

// The picker is shared, so its fields are set anew before each showing. The callback is cleared
// afterwards, so that a later use of the picker from elsewhere does not add groups to this pad.
void TfrmEinstellungen::AdvGlowButton1Click()
{
    TfrmTradeGroups *picker = frmTradeGroups();
    picker->CallerForm = nullptr;
    picker->IsInsertIntoRegistry = false;
    picker->OnAddTradeGroup = [this](qint32 id) { OnAddTradeGroup(id); };
    picker->exec();
    picker->OnAddTradeGroup = nullptr;
    runAction(this, [this] { FqryTradeGroups->Refresh(); });
}

void TfrmEinstellungen::OnAddTradeGroup(qint32 GroupId)
{
    runAction(this, [&] {
        if (FqryTradeGroups->AddButton(GroupId) == TKIVOQuickAccessQuery::TAddResult::Present)
            ShowPlainMessage(u"Warengruppe bereits vorhanden!"_s);
    });
}

// Posts edits still open in either pad and skips pads that do not exist. Errors are not caught
// here but reach the caller; if the article pad fails, the trade group pad is not posted.
void TfrmEinstellungen::PostQuickAccessEdits()
{
    for (TKIVOQuickAccessQuery *pad : {FqryTouchArticle.get(), FqryTradeGroups.get()})
        if (pad && (pad->State() == db::DataSetState::Edit || pad->State() == db::DataSetState::Insert))
            pad->Post();
}

// ---- locations and company -----------------------------------------------------------------------------------------

namespace {

// The country list of the location and company pages: "DE - Deutschland" with the country's ID.
void fillCountries(QComboBox *Box, QVariantList &Ids, TDM1 *DM)
{
    // Box and Ids are emptied and filled together because Choice relies on equal positions.
    // Without a data module both stay empty.
    Box->clear();
    Ids.clear();
    if (!DM)
        return;
    db::Query &q = DM->qryCountry;
    // The query is opened on first need and left open for the next list. The loop leaves its
    // cursor behind the last country.
    if (!q.Active())
        q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        Box->addItem(q.FieldByName(u"ID"_s).AsString() + u" - "_s + q.FieldByName(u"NAME2"_s).AsString());
        Ids << q.FieldByName(u"ID"_s).AsString();
    }
}

// The four buttons of a data-bound page.
QHBoxLayout *dataButtons(QWidget *Parent, db::DataSet *DataSet, const std::function<bool()> &AskDelete,
                         const QString &NamePrefix)
{
    // With the prefix "Standort" the buttons are named btnStandortNew, btnStandortPost,
    // btnStandortCancel and btnStandortDelete. They act on the dataset directly, so it must
    // outlive the page.
    auto *row = new QHBoxLayout;
    const struct
    {
        const char *caption;
        const char *name;
    } buttons[] = {{"Neu", "New"}, {"Speichern", "Post"}, {"Abbrechen", "Cancel"}, {"Löschen", "Delete"}};
    for (const auto &b : buttons) {
        auto *button = new TVEXAButton(QString::fromUtf8(b.caption), Parent);
        button->setObjectName(u"btn"_s + NamePrefix + QString::fromLatin1(b.name));
        button->setMinimumSize(100, 36);
        row->addWidget(button);
        const QString name = QString::fromLatin1(b.name);
        QObject::connect(button, &QPushButton::clicked, Parent, [Parent, DataSet, AskDelete, name] {
            if (!DataSet->Active())
                return;
            // The last branch is Delete, the one name not compared. It asks for confirmation only
            // if the dataset has a row.
            runAction(Parent, [&] {
                if (name == u"New")
                    DataSet->Append();
                else if (name == u"Post")
                    DataSet->Post();
                else if (name == u"Cancel")
                    DataSet->Cancel();
                else if (!DataSet->IsEmpty() && AskDelete())
                    DataSet->Delete();
            });
        });
    }
    row->addStretch();
    return row;
}

} // namespace

// Builds the grid and editors for the locations. The country box is left empty here and gets its
// entries and its binding from a loader that is run later.
QWidget *TfrmEinstellungen::BuildLocationPage()
{
    db::Query &locations = FSettings.qryStandorte();
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    grdStandorte = new TDBKIVOGrid(page);
    grdStandorte->setObjectName(u"grdStandorte"_s);
    grdStandorte->AddColumn(u"NAME"_s, u"Standort"_s, 220);
    grdStandorte->SetDataSource(&locations);
    auto *editors = new QWidget(page);
    auto *form = new QFormLayout(editors);
    edStandortName = new QLineEdit(editors);
    edStandortName->setObjectName(u"edStandortName"_s);
    auto *binder = new TSettingsFieldBinder(&locations);
    binder->Text(edStandortName, u"NAME"_s);
    form->addRow(u"Name"_s, edStandortName);
    for (const auto &[field, caption] : {std::pair{"STRASSE", "Straße"}, std::pair{"PLZ", "PLZ"},
                                         std::pair{"ORT", "Ort"}, std::pair{"USTID", "USt-IdNr."}}) {
        auto *e = new QLineEdit(editors);
        e->setObjectName(u"edStandort"_s + QString::fromLatin1(field));
        binder->Text(e, QString::fromLatin1(field));
        form->addRow(QString::fromUtf8(caption), e);
    }
    auto *cboLand = new QComboBox(editors);
    cboLand->setObjectName(u"cboStandortLand"_s);
    // The list and the "filled" flag are shared pointers so that copies of the loader work on the
    // same state and fill the box once.
    auto countries = std::make_shared<QVariantList>();
    form->addRow(u"Land"_s, cboLand);
    form->addRow(dataButtons(page, &locations, [this] { return AskDelete(); }, u"Standort"_s));
    layout->addWidget(grdStandorte, 1);
    layout->addWidget(editors, 1);
    binder->OnError = [this](const QString &t) { ShowError(t); };
    // Does nothing while FDM is null and can then be run again later. The flag is set before
    // loading, so a failure is reported once and not repeated on each run.
    FLoaders.push_back([this, cboLand, countries, binder, filled = std::make_shared<bool>(false)]() mutable {
        if (!*filled && FDM) {
            *filled = true;
            try {
                fillCountries(cboLand, *countries, FDM);
            } catch (const db::DbError &e) {
                ShowError(e.message());
            }
            // Binding has to wait until the list is filled, because Choice copies it; an earlier
            // call would keep an empty list and store nothing.
            binder->Choice(cboLand, u"LAND"_s, *countries);
        }
    });
    FBinders.emplace_back(binder);
    locations.BeforePost = [this](db::DataSet &) { qryStandorteBeforePost(); };
    return page;
}

// Runs before a location is posted. An empty name is reported, the name field gets the focus, and
// the exception stops the post before the record is written.
void TfrmEinstellungen::qryStandorteBeforePost()
{
    db::Query &locations = FSettings.qryStandorte();
    // a name of blanks is accepted
    if (locations.FieldByName(u"NAME"_s).AsString().isEmpty()) {
        ShowError(u"Der Standortname muss angegeben werden!"_s);
        if (edStandortName)
            edStandortName->setFocus();
        throw db::Abort();
    }
}

// Builds the company editors from a table of field names and captions. The save and cancel
// handlers keep a reference to the data module's query, so the module must outlive the page.
QWidget *TfrmEinstellungen::BuildCompanyPage()
{
    auto *content = new QWidget;
    if (!FDM)
        return content;
    db::Query &company = FDM->qryCompany;
    auto *layout = new QVBoxLayout(content);
    auto *grid = new QGridLayout;
    auto *binder = new TSettingsFieldBinder(&company);
    const struct
    {
        const char *field;
        const char *caption;
    } fields[] = {{"ANREDE", "Anrede"},
                  {"NAME1", "Name 1"},
                  {"NAME2", "Name 2"},
                  {"NAME3", "Name 3"},
                  {"STRASSE", "Straße"},
                  {"HAUSNR", "Hausnummer"},
                  {"ADRESSZUSATZ", "Adresszusatz"},
                  {"PLZ", "PLZ"},
                  {"ORT", "Ort"},
                  {"ABSENDER", "Absender"},
                  {"TELEFON1", "Telefon 1"},
                  {"TELEFON2", "Telefon 2"},
                  {"FAX", "Fax"},
                  {"MOBILFUNK", "Mobilfunk"},
                  {"EMAIL", "E-Mail"},
                  {"WEBSEITE", "Webseite"},
                  {"STEUERNUMMER", "Steuernummer"},
                  {"UST_ID", "USt-IdNr."},
                  {"UID", "UID"},
                  {"EORI", "EORI"},
                  {"HRANUMMER", "HRA-Nummer"},
                  {"HRBNUMMER", "HRB-Nummer"},
                  {"GERICHT", "Gericht"},
                  {"GESCHAEFTSFUEHRER", "Geschäftsführer"},
                  {"BANK1_NAME", "Bank 1"},
                  {"BANK1_BLZ", "BLZ"},
                  {"BANK1_KONTONR", "Konto"},
                  {"BANK1_IBAN", "IBAN"},
                  {"BANK1_SWIFT", "BIC"},
                  {"BANK2_NAME", "Bank 2"},
                  {"BANK2_BLZ", "BLZ"},
                  {"BANK2_KONTONR", "Konto"},
                  {"BANK2_IBAN", "IBAN"},
                  {"BANK2_SWIFT", "BIC"}};
    int i = 0;
    for (const auto &f : fields) {
        auto *e = new QLineEdit(content);
        e->setObjectName(u"edFirma"_s + QString::fromLatin1(f.field));
        binder->Text(e, QString::fromLatin1(f.field));
        // The first 24 fields fill two blocks of 12 rows, the rest a third block; each block takes
        // a label and an edit column. Field 13 lands in row 1, column 2, and field 24, BANK1_NAME,
        // in row 0, column 4. A field inserted before the bank data shifts these positions, so the
        // 24 must be adapted.
        const int column = i < 24 ? (i / 12) * 2 : 4;
        const int row = i < 24 ? i % 12 : i - 24;
        grid->addWidget(new QLabel(QString::fromUtf8(f.caption), content), row, column);
        grid->addWidget(e, row, column + 1);
        ++i;
    }
    auto *cboLand = new QComboBox(content);
    cboLand->setObjectName(u"cboFirmaLand"_s);
    // Row 12 is the first free row below the 12 rows of the first block.
    grid->addWidget(new QLabel(u"Land"_s, content), 12, 0);
    grid->addWidget(cboLand, 12, 1);
    auto countries = std::make_shared<QVariantList>();
    layout->addLayout(grid);
    layout->addWidget(new QLabel(u"Diese Bankdaten werden nur in Formularen verwendet !"_s, content));
    auto *row = new QHBoxLayout;
    for (const auto &[caption, name, post] : {std::tuple{"Speichern", "btnFirmaPost", true},
                                              std::tuple{"Abbrechen", "btnFirmaCancel", false}}) {
        auto *b = new TVEXAButton(QString::fromUtf8(caption), content);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(100, 36);
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, &company, post] {
            // Both branches are cast or declared void so that the conditional expression has one
            // type. A refused post shows its message through runAction.
            if (company.Active())
                runAction(this, [&] { post ? (void)company.Post() : company.Cancel(); });
        });
    }
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    binder->OnError = [this](const QString &t) { ShowError(t); };
    // Works like the country loader of the location page, with its own list and flag, since the
    // two boxes are filled independently.
    FLoaders.push_back([this, cboLand, countries, binder, filled = std::make_shared<bool>(false)]() mutable {
        if (!*filled && FDM) {
            *filled = true;
            try {
                fillCountries(cboLand, *countries, FDM);
            } catch (const db::DbError &e) {
                ShowError(e.message());
            }
            binder->Choice(cboLand, u"LAND"_s, *countries);
        }
    });
    // FBinders takes ownership of the binder here; the loader above keeps using the plain pointer,
    // so the entry must stay in the list as long as loaders can run.
    FBinders.emplace_back(binder);
    return SettingsScrollPage(content, "pageCompanyScroll");
}

} // namespace kivo
