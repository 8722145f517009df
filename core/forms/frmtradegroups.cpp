// The trade-group picker.

#include "core/forms/frmtradegroups.h"

#include "core/kivoclients.h"
#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

namespace {
const QString kByName = u"SELECT * FROM WARENGRUPPEN ORDER BY TOP_ID,NAME"_s;
const QString kById = u"SELECT * FROM WARENGRUPPEN ORDER BY TOP_ID,ID"_s;
} // namespace

void AddTradeGroupItems(QTreeWidget *Tree, QTreeWidgetItem *Parent, const QList<TTradeGroupNode> &Nodes)
{
    for (const TTradeGroupNode &n : Nodes) {
        auto *item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Tree);
        item->setText(0, n.Text);
        item->setData(0, Qt::UserRole, n.Id);
        AddTradeGroupItems(Tree, item, n.Children);
    }
}

TfrmTradeGroups::TfrmTradeGroups(TKIVOClients &Clients, QWidget *Parent) : QDialog(Parent), FClients(Clients)
{
    setObjectName(u"frmTradeGroups"_s);
    tools::SetFormCaption(this, u"Warengruppenauswahl"_s);
    resize(420, 520);
    tvTradeGroups = new QTreeWidget(this);
    tvTradeGroups->setObjectName(u"tvTradeGroups"_s);
    tvTradeGroups->setHeaderHidden(true);
    btnAdd = new TVEXAButton(u"Übernehmen"_s, this);
    btnAdd->setObjectName(u"btnAdd"_s);
    btnAdd->setToolTip(u"(F12)"_s);
    btnClose = new TVEXAButton(u"Schließen"_s, this);
    btnClose->setObjectName(u"btnClose"_s);
    btnClose->setToolTip(u"(ESC)"_s);
    for (TVEXAButton *b : {btnAdd, btnClose})
        b->setMinimumSize(130, 40);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tvTradeGroups);
    layout->addLayout(buttons);

    connect(btnAdd, &QPushButton::clicked, this, [this] { AddItem(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(tvTradeGroups, &QTreeWidget::currentItemChanged, this, [this] { tvTradeGroupsChange(); });
    connect(tvTradeGroups, &QTreeWidget::itemDoubleClicked, this, [this] { AddItem(); });
}

TfrmTradeGroups::~TfrmTradeGroups() = default;

void TfrmTradeGroups::INIT(int Stage)
{
    if (Stage != 0)
        return;
    const bool numbered = FClients.GetRegValue(u"MAIN\\ARTIKEL"_s, u"WGR_MIT_NR"_s, false);
    const qint32 sort = FClients.GetRegValue(u"MAIN\\ARTIKEL"_s, u"WGR_SORT"_s, qint32(0));
    const QList<TTradeGroupNode> tree =
        BuildTradeGroupTree(ReadTradeGroups(*FClients.Connection(), sort == 1 ? kByName : kById), numbered);

    const QSignalBlocker block(tvTradeGroups);
    tvTradeGroups->clear();
    auto *root = new QTreeWidgetItem(tvTradeGroups);
    root->setText(0, u"alle Warengruppen"_s);
    root->setData(0, Qt::UserRole, -1);
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);
    AddTradeGroupItems(tvTradeGroups, root, tree);
    tvTradeGroups->collapseAll();
    root->setExpanded(true);
    tvTradeGroups->setCurrentItem(root);
    FSelectedGroup = -1;
    FSelectetGroupName = root->text(0);
}

void TfrmTradeGroups::tvTradeGroupsChange()
{
    const QTreeWidgetItem *item = tvTradeGroups->currentItem();
    if (!item)
        return;
    FSelectedGroup = item->data(0, Qt::UserRole).toInt();
    FSelectetGroupName = item->text(0);
}

void TfrmTradeGroups::AddItem()
{
    if (FSelectedGroup == -1)
        return;
    if (IsInsertIntoRegistry) {
        setResult(QDialog::Accepted);
        accept();
        return;
    }
    if (OnAddTradeGroup)
        OnAddTradeGroup(FSelectedGroup);
    if (FCloseAfterInsert)
        accept();
}

void TfrmTradeGroups::btnCloseClick()
{
    reject();
}

void TfrmTradeGroups::CloseWindow()
{
    setResult(QDialog::Rejected);
    hide();
    reject();
    QCoreApplication::processEvents();
}

void TfrmTradeGroups::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_F12) {
        AddItem();
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        btnCloseClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfrmTradeGroups::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    INIT(0);
}

void TfrmTradeGroups::changeEvent(QEvent *Event)
{
    QDialog::changeEvent(Event);
    // the focus came back (after a message of the caller, for example): the tree is read again
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        INIT(0);
}

} // namespace kivo
