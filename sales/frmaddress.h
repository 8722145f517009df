#pragma once
// TfrmAddress: the till's address book ("Adressenauswahl"). The cashier finds a customer of ADRESSEN through the
// customer-group tree, a filter field and a search text, picks it for the receipt (CustomerId after the modal
// result OK), or creates and changes addresses on the page "Allgemein". The list statement and the checks before
// an address is stored live in core/kivocustomers.h; the window shows their messages. One instance lives for the
// whole run (the sales window's AddressForm).
//
// The filter field, sort field and direction are kept per user (section "KASSE"), the window bounds under
// "POSAddressForm". A customer with "Liefersperre" can be shown but not picked. In training mode, and without the
// edit right of the address book, no address can be changed; without its insert right none created.

#include "platform/db/query.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kivo {

class TDM1;
class TDBKIVOGrid;
class TfrmPlz;
class TKIVOGridHelper;

class TfrmAddress : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char *kFormKey = "POSAddressForm";

    explicit TfrmAddress(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmAddress() override;

    qint32 CustomerId() const { return FCustomerId; }
    void SetSearchString(const QString &Value) { FSearchString = Value; }

    int ShowModal();
    void INIT();
    void FormShow();
    void FormActivate();
    void CloseWindow();
    void UpdateQuery();
    // Picking: the current (or edited, or new) address becomes CustomerId and the dialog closes with OK.
    void btnAddClick();
    void btnNewClick();
    void GetCity();
    void GetPlz();
    void tvCustomerGroupsChange(QTreeWidgetItem *Item);
    qint32 GroupId() const { return FGroupId; }
    bool DeliveryLock() const { return FDeliveryLock; }
    TfrmPlz *PlzForm();
    void TakePostcode(const QString &Plz, const QString &Ort);

    // Controls (public for the sales window and tests).
    QTreeWidget *tvCustomerGroups = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *tsList = nullptr;
    QWidget *tsGeneral = nullptr;
    TDBKIVOGrid *grdAddress = nullptr;
    QComboBox *cbFilterField = nullptr;
    QLineEdit *edFilter = nullptr;
    QPushButton *btnFilter = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnCity = nullptr;
    QPushButton *btnPlz = nullptr;
    QComboBox *cbAnrede = nullptr;
    QComboBox *cbPriceLevel = nullptr;
    QComboBox *cbGroup = nullptr;
    QCheckBox *cbDeliveryLock = nullptr;
    QCheckBox *cbNoTax = nullptr;
    QPlainTextEdit *mmInfo = nullptr;
    // The line edits of the page "Allgemein" by their ADRESSEN column.
    QHash<QString, QLineEdit *> Edits;
    db::Query qryAddress;

public Q_SLOTS:
    void done(int Result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildGeneralPage();
    void BuildTree();
    void LoadControls();
    void FieldEdited(const QString &Field, const QVariant &Value);
    void UpdateButtons();
    void SearchTimer();
    void ShowError(const QString &Text);
    bool CanEditAddresses() const;
    void qryAddressBeforePost();

    TDM1 &DM;
    std::unique_ptr<TKIVOGridHelper> FGridHelper;
    std::unique_ptr<TfrmPlz> FPlzForm;
    qint32 FCustomerId = -1;
    QString FSearchString;
    qint32 FGroupId = 0;
    QString FCustomerSQL;
    QString FSortField = QStringLiteral("KUNNUM1");
    qint32 FSortDirection = 0;
    bool FDeliveryLock = false;
    int FSearchTime = 0;
    bool FLoading = false;
    bool FTreeConnected = false;
    bool FInitDone = false;
    QTimer *FTimer = nullptr;
};

} // namespace kivo
