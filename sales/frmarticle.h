#pragma once
// TfrmArticle: the till's article lookup ("Artikelauswahl"), its list page "Liste". It lists ARTIKEL rows without
// a sales lock, narrowed by the trade group chosen in the tree on the left, a filter text and a filter field, up to
// a hit limit; the cashier commits the current row and the window hands its id and the quantity to OnAddItem.
//
// The statement is made by BuildSearchSql from the choices alone: filter words reach it only through the data
// module's search parser (bound or escaped), the quantity filter only as an operator and a parsed whole number,
// the sort only as a column of the list. Each article is listed once whatever the filter joins.
//
// The grid gets the program's look, sorting by header click and the user's stored layout through the grid-layout
// helper, with its popup menu and the menu items "Sichtbare Spalten" and "Layout speichern". Window bounds are kept
// per user and computer under "POSArticleForm". What the window keeps per user: the filter field (when it closes),
// the hit limit (when one is picked), the sort field and direction (when it is destroyed).
//
// Editing articles (new, copy, delete, the general page of a double click, an unsaved edit before closing) belongs
// to the editor behind IArticleEditing; without one the editing commands say they are not part of this till yet.

#include "sales/frmmain.h"

#include "platform/db/query.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kivo {

class TDM1;
class TDBKIVOGrid;
class TKIVOArticleEdit;
class TKIVOGridHelper;

// What the list page asks of the article editor of the window's other pages.
class IArticleEditing
{
public:
    virtual ~IArticleEditing() = default;
    virtual void NewArticle() = 0;
    virtual void CopyArticle() = 0;
    virtual void DeleteArticle() = 0;
    // A double click on a row: the page with the article's general data.
    virtual void ShowGeneralPage() = 0;
    // Before the window closes: an unsaved edit of the current row is saved or dropped.
    virtual void SettleEdit() = 0;
    // Asked before the window may close: false keeps it open (the edit could not be saved).
    virtual bool CloseQuery() { return true; }
    // Each set-up of the window (First the first one): rights, training mode, formats.
    virtual void Init(bool First) { (void)First; }
    // The purchase prices shown or hidden (F9, only ever on for a user with the right).
    virtual void PurchasePricesShown(bool On) { (void)On; }
};

class TfrmArticleEditor;

class TfrmArticle : public QDialog
{
    Q_OBJECT
public:
    enum TSearchMode { smBarcode, smMatchcode, smArticle, smArticleBarcode };
    using TAddItemEvent = std::function<void(qint32 ID, double Quantity, QObject *Sender)>;

    // The window bounds' key below "\SOFTWARE\Kivo-Office\Forms".
    static constexpr const char *kFormKey = "POSArticleForm";
    // The rights of the window's commands.
    static constexpr qint32 kArticleModule = 10200;

    TfrmArticle(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmArticle() override;

    qint32 PriceLevel = -1;
    QString SearchString;
    QWidget *CallerForm = nullptr;
    TSearchMode SearchMode = smBarcode;
    bool SearchUserFields = false;
    TAddItemEvent OnAddItem;
    // The article editor of the pages after the list (null: none, the editing commands say so).
    IArticleEditing *Editing = nullptr;
    TfrmArticleEditor *Editor() const { return FEditor.get(); }
    // The page control: "Liste" first, the editor's pages after it.
    QTabWidget *Pager = nullptr;

    void INIT(TInitStage Stage);
    void CloseWindow();
    void FormActivate();
    void FormClose();
    void SearchArticles();
    void SearchTimer();
    // Commit: Close true for "Übernehmen + Schließen".
    void AddItem(bool Close = false);
    void SetQuantity(double Value);
    // F9: the purchase-price column, only for users with the right to see purchase prices; the state is remembered
    // in the sales window for the next showing.
    void ShowPurchasePrices(bool On);
    // F5: the list read again; errors are ignored.
    void RefreshList();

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
    // The ORDER BY column of a sort field of the grid (what a header click gives, such as "VK1" for "CALC_VK1"):
    // a column of the list, empty for any other text.
    static QString SqlSortField(const QString &SortField);
    // The list's select without a condition.
    static QString BaseSql();

    // Controls and state (public for the sales window and tests).
    QTreeWidget *tvTradeGroups = nullptr;
    QLineEdit *edFilter = nullptr;
    QComboBox *cbFilterField = nullptr;
    TDBKIVOGrid *grdArticle = nullptr;
    QDoubleSpinBox *seQuantity = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnAddClose = nullptr;
    QList<QAction *> HitActions; // 10, 50, 100, 200, 500, -1
    QAction *actPurchasePrices = nullptr;
    QAction *actVisibleColumns = nullptr;
    QAction *actSaveLayout = nullptr;
    QAction *actClose = nullptr;
    QAction *actNew = nullptr;
    QAction *actCopy = nullptr;
    QAction *actDelete = nullptr;
    QAction *actAdd = nullptr;
    QAction *actAddClose = nullptr; // tag 99
    QAction *actRefresh = nullptr;
    db::Query qryArticle;
    TKIVOGridHelper &GridHelper() const { return *FGridHelper; }
    qint32 Limit() const { return FLimit; }
    const QString &GroupIds() const { return FGroupIds; }
    qint32 WGR() const { return FWGR; }
    void SelectLimit(qint32 Value);

public Q_SLOTS:
    // Escape and the window's close button leave with mrCancel.
    void reject() override;
    // Every way out asks the editor first (the idle lock's CloseWindow too); an edit whose save failed keeps the
    // window open.
    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildMenus();
    void BuildTree();
    void ApplyRights();
    void tvTradeGroupsChange(QTreeWidgetItem *Item);
    void UpdateButtons();
    // Prices shown with the till's price and cost formats and the tenant's currency.
    void ApplyDisplayFormats();
    void EditCommand(void (IArticleEditing::*Command)());
    void ShowError(const QString &Text);
    void LoadBounds();
    void SaveBounds();
    TfrmMain *SalesWindow() const;

    TDM1 &DM;
    std::unique_ptr<TKIVOGridHelper> FGridHelper;
    qint32 FLimit = 50;
    int FSearchTime = 0;
    QString FSortField = QStringLiteral("ARTNUM");
    int FSortDirection = 0;
    QString FGroupIds = QStringLiteral("-1");
    qint32 FWGR = 0;
    bool FCloseAfterInsert = false;
    bool FIsFirst = true;
    bool FTreeConnected = false;
    bool FOpen = false; // shown and not yet closed
    QTimer *FTimer = nullptr;
    std::unique_ptr<TKIVOArticleEdit> FCalc;
    std::unique_ptr<TfrmArticleEditor> FEditor;
};

} // namespace kivo
