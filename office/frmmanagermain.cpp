// The manager start page: the welcome text and the functions of the user.
#include "office/frmmanagermain.h"

#include "core/dm1.h"
#include "core/forms/ikivomanagerhost.h"
#include "core/kivoclients.h"
#include "office/managerpanel.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexapanels.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {

// Builds a list page from a fixed table and shows or hides its rows by the user's rights. The
// constructor walks the table once, makes one list item with its own row widget per entry, and
// stores the item in the page field that the entry points to. FormActivate then runs
// ShowFunctions, which makes no rows and only toggles the stored items. The rows therefore have to
// exist before the first activation, and the order of the table is the order on the page.
struct FunctionItem
{
    // Pointer to the page field that receives the finished item. ShowFunctions dereferences these
    // fields without a null check, so each field it uses needs an entry in the table.
    QListWidgetItem *TfrmManagerMain::*member;
    const char *name;
    TManagerModul tag;
    // Caption and description are decoded as UTF-8 because they hold umlauts; the object name is
    // read as Latin-1.
    const char *caption;
    const char *description;
    QStyle::StandardPixmap picture;
};

const FunctionItem kItems[] = {
    {&TfrmManagerMain::miAccounting, "miAccounting", mmKassenbuch, "Kassenbuch",
     "Hierüber wird das Kassenbuch aufgerufen, worüber auch manuelle Buchungen erstellbar sind",
     QStyle::SP_FileDialogDetailedView},
    {&TfrmManagerMain::miCashCheck, "miCashCheck", mmKassensturz, "Kassensturz",
     "Kassensturz durchführen und protokollieren", QStyle::SP_DialogApplyButton},
    {&TfrmManagerMain::miPosReportX, "miPosReportX", mmXBon, "Zwischenbericht X-Bon",
     "Kassenzwischenbericht durchführen und ausdrucken", QStyle::SP_FileIcon},
    {&TfrmManagerMain::miPosReportZ, "miPosReportZ", mmZBon, "Kassenabschluss Z-Bon",
     "Hierüber wird die Kasse abgeschlossen und der Z-Bon erstellt", QStyle::SP_DialogSaveButton},
    {&TfrmManagerMain::miPosReport, "miPosReport", mmKassenjournal, "Kassenjournal",
     "Aufruf des Kassenjournal mit Journal der Z-Bons und Druckmöglichkeiten", QStyle::SP_FileDialogListView},
    {&TfrmManagerMain::miProtokoll, "miProtokoll", mmProtokoll, "Protokoll",
     "Aufruf der Protokolle, Login, Kassenzählung, etc.", QStyle::SP_ComputerIcon},
};

} // namespace

TfrmManagerMain::TfrmManagerMain(TDM1 &DataModule, QWidget *Parent)
    : QWidget(Parent), DebugBuild(tools::IsDebugBuild()), DM(DataModule)
{
    setObjectName(u"frmManagerMain"_s);
    setWindowTitle(u"Manuelle Buchung"_s);
    const TManagerPanel frame = BuildManagerPanel(*this, u"Managerfunktionen"_s);
    pnlMain = frame.Main;
    pnlInfo = frame.Info;
    auto *content = new QVBoxLayout(pnlInfo);
    // The top margin adds the panel's header height, so the content starts below the header.
    content->setContentsMargins(12, pnlInfo->HeaderHeight() + 12, 12, 12);
    Label1 = new QLabel(u"Willkommen im Managerbereich.\nFolgende Funktionen stehen zur Verfügung:"_s, pnlInfo);
    Label1->setObjectName(u"Label1"_s);
    content->addWidget(Label1);

    // read-only: no reordering, no selection, no focus frame
    mManagerFunctionList = new QListWidget(pnlInfo);
    mManagerFunctionList->setObjectName(u"mManagerFunctionList"_s);
    mManagerFunctionList->setSelectionMode(QAbstractItemView::NoSelection);
    mManagerFunctionList->setDragDropMode(QAbstractItemView::NoDragDrop);
    mManagerFunctionList->setFocusPolicy(Qt::NoFocus);
    mManagerFunctionList->setSpacing(4);
    for (const FunctionItem &f : kItems) {
        // Passing the list as parent appends the item at the end and gives the list ownership; the
        // page fields only borrow the pointer.
        auto *item = new QListWidgetItem(mManagerFunctionList);
        item->setData(Qt::UserRole, qint32(f.tag));
        // Enabled alone keeps the row from looking greyed out while it can't be selected, edited
        // or dragged.
        item->setFlags(Qt::ItemIsEnabled);
        // picture, then caption and description at the top left
        auto *row = new QWidget(mManagerFunctionList);
        row->setObjectName(QString::fromLatin1(f.name));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 4, 6, 4);
        auto *picture = new QLabel(row);
        picture->setPixmap(style()->standardIcon(f.picture).pixmap(32, 32));
        picture->setFixedSize(40, 40);
        picture->setAlignment(Qt::AlignCenter);
        rowLayout->addWidget(picture, 0, Qt::AlignTop);
        // The label shows rich text, so both strings are escaped; otherwise a "<" or "&" in them
        // would be read as markup.
        auto *text = new QLabel(u"<span style=\"font-size:14pt; font-weight:bold\">"_s +
                                    QString::fromUtf8(f.caption).toHtmlEscaped() + u"</span><br>"_s +
                                    QString::fromUtf8(f.description).toHtmlEscaped(),
                                row);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        rowLayout->addWidget(text, 1);
        // The list doesn't size an item by its widget, so the height is taken from the row, after
        // its labels are in the layout.
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        mManagerFunctionList->setItemWidget(item, row);
        this->*f.member = item;
    }
    content->addWidget(mManagerFunctionList, 1);
}

void TfrmManagerMain::FormActivate(QObject *Sender)
{
    Q_UNUSED(Sender);
    ShowFunctions();
}

void TfrmManagerMain::FormDeactivate(QObject *Sender)
{
    Q_UNUSED(Sender);
}

void TfrmManagerMain::ShowFunctions()
{
    // The rights are asked on each call, so DM.Clients has to be set by then.
    const TKIVOClients &c = *DM.Clients;
    miAccounting->setHidden(!c.CanEdit(kManagerModule, 0));
    miCashCheck->setHidden(!c.CanDelete(kManagerModule, 0));
    miPosReportX->setHidden(true);
    miPosReportZ->setHidden(!c.CanEKView(kManagerModule, 0));
    // Either right is enough: a user with CanImport but not CanEKView sees this row while
    // miPosReportZ stays hidden.
    miPosReport->setHidden(!(c.CanImport(kManagerModule, 0) || c.CanEKView(kManagerModule, 0)));
    miProtokoll->setHidden(!DebugBuild);
}

} // namespace kivo
