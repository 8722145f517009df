#pragma once
// TfrmArticle: the till's article lookup ("Artikelauswahl"), its list page "Liste". It lists ARTIKEL rows without
// a sales lock, narrowed by the trade group chosen in the tree on the left, a filter text and a filter field, up to
// a hit limit; the cashier commits the current row and the window hands its id and the quantity to OnAddItem.
//
// The statement is made by BuildSearchSql from the choices alone: filter words reach it only through the data
// module's search parser (bound or escaped), the quantity filter only as an operator and a parsed whole number,
// the sort only as a column name of ARTIKEL. Each article is listed once whatever the filter joins.

#include "sales/frmmain.h"

#include "platform/db/query.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;

namespace kivo {

class TDM1;
class TDBKIVOGrid;

class TfrmArticle : public QDialog
{
    Q_OBJECT
public:
    enum TSearchMode { smBarcode, smMatchcode, smArticle, smArticleBarcode };
    using TAddItemEvent = std::function<void(qint32 ID, double Quantity, QObject *Sender)>;

    TfrmArticle(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmArticle() override;

    qint32 PriceLevel = -1;
    QString SearchString;
    QWidget *CallerForm = nullptr;
    TSearchMode SearchMode = smBarcode;
    bool SearchUserFields = false;
    TAddItemEvent OnAddItem;

    void INIT(TInitStage Stage);
    void CloseWindow();
    void FormActivate();
    void FormClose();
    void SearchArticles();
    void SearchTimer();
    // Commit: Close true for "Übernehmen + Schließen".
    void AddItem(bool Close = false);
    void SetQuantity(double Value);

    // The list statement; false (Sql empty) when the filter text allows no search, with Message the text to show
    // (empty: clear silently).
    struct TSearchRequest
    {
        QString GroupIds = QStringLiteral("-1");
        int FilterField = 2;
        QString FilterText;
        qint32 Limit = 50;
        QString SortField = QStringLiteral("ARTNUM");
        QString SortDirection;
    };
    static bool BuildSearchSql(TDM1 &DM, const TSearchRequest &Request, QString &Sql, QString &Message);

    // Controls and state (public for the sales window and tests).
    QTreeWidget *tvTradeGroups = nullptr;
    QLineEdit *edFilter = nullptr;
    QComboBox *cbFilterField = nullptr;
    TDBKIVOGrid *grdArticle = nullptr;
    QDoubleSpinBox *seQuantity = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnAddClose = nullptr;
    QList<QAction *> HitActions; // 10, 50, 100, 200, 500, -1
    db::Query qryArticle;
    qint32 Limit() const { return FLimit; }
    const QString &GroupIds() const { return FGroupIds; }
    qint32 WGR() const { return FWGR; }
    void SelectLimit(qint32 Value);

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildTree();
    void tvTradeGroupsChange(QTreeWidgetItem *Item);
    void UpdateButtons();

    TDM1 &DM;
    qint32 FLimit = 50;
    int FSearchTime = 0;
    QString FSortField = QStringLiteral("ARTNUM");
    int FSortDirection = 0;
    QString FGroupIds = QStringLiteral("-1");
    qint32 FWGR = 0;
    bool FCloseAfterInsert = false;
    bool FIsFirst = true;
    bool FTreeConnected = false;
    QTimer *FTimer = nullptr;
};

} // namespace kivo
