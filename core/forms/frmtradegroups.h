#pragma once
// TfrmTradeGroups: the trade-group picker ("Warengruppenauswahl"), a small modal window with the tenant's trade
// groups as a tree below the root "alle Warengruppen". The settings dialog uses it in two modes: choose one group
// and close (IsInsertIntoRegistry true: the caller reads SelectedGroup and SelectetGroupName after OK), or add one
// group after the other while the window stays open (false: every group taken raises OnAddTradeGroup).
//
// The tree is built again whenever the window is shown or gets the focus back, with the root selected. The
// back office's MAIN\ARTIKEL WGR_MIT_NR puts the number in front of each name, WGR_SORT 1 orders the groups of one
// parent by name (else by number).

#include "core/kivotradegroups.h"

#include <QDialog>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace kivo {

class TKIVOClients;
class TVEXAButton;

class TfrmTradeGroups : public QDialog
{
    Q_OBJECT
public:
    using TAddTradeGroupEvent = std::function<void(qint32 ID)>;

    explicit TfrmTradeGroups(TKIVOClients &Clients, QWidget *Parent = nullptr);
    ~TfrmTradeGroups() override;

    qint32 PriceLevel = 0;
    QWidget *CallerForm = nullptr;
    bool IsInsertIntoRegistry = false;
    TAddTradeGroupEvent OnAddTradeGroup;

    qint32 SelectedGroup() const { return FSelectedGroup; }
    const QString &SelectetGroupName() const { return FSelectetGroupName; }

    // Builds the tree (Stage 0, the first stage; other stages do nothing).
    void INIT(int Stage = 0);
    // "Übernehmen" and F12: the selected group (the root takes nothing).
    void AddItem();
    void btnCloseClick();
    void CloseWindow();
    void tvTradeGroupsChange();

    QTreeWidget *tvTradeGroups = nullptr;
    TVEXAButton *btnAdd = nullptr;
    TVEXAButton *btnClose = nullptr;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    TKIVOClients &FClients;
    qint32 FSelectedGroup = -1;
    QString FSelectetGroupName;
    bool FCloseAfterInsert = false; // exists, stays false
};

// Fills a tree widget with the nodes below Parent (or as top items without one); each item's data is the group id.
void AddTradeGroupItems(QTreeWidget *Tree, QTreeWidgetItem *Parent, const QList<TTradeGroupNode> &Nodes);

} // namespace kivo
