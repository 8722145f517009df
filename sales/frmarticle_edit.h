#pragma once
// TfrmArticleEditor: the article window's editor pages "Allgemein", "Erweitert" and "Seriennummern" on the current
// row of the list. New, copy, delete and save follow the rights of the article module and stay off in training
// mode; the save applies TKIVOArticleEdit's checks and defaults and writes the article log in the same unit of
// work; a save the database refuses (a statement or the COMMIT) shows its error and keeps the edit with the values
// typed, the list showing what the database holds. Every post of the row (the buttons, moving to another row,
// refreshing or searching the list, closing with the question, the idle lock) runs through that one unit of work.
// Prices move between net, gross, margin and factor by TKIVOArticlePrices, so what the pages show is what the save
// stores. Unit, discount group, trade group, country and manufacturer are chosen from their tables.

#include "sales/articleedit.h"
#include "sales/frmarticle.h"

#include <QObject>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace kivo {

class TVEXADataLink;

class TfrmArticleEditor : public QObject, public IArticleEditing
{
    Q_OBJECT
public:
    TfrmArticleEditor(TfrmArticle &Form, TDM1 &DM);
    ~TfrmArticleEditor() override;

    void NewArticle() override;
    void CopyArticle() override;
    void DeleteArticle() override;
    void ShowGeneralPage() override;
    void SettleEdit() override;
    void Init(bool First) override;
    void PurchasePricesShown(bool On) override;

    // Saves the edited row; false (the edit kept) when a check or the database refused it.
    bool Save();
    void Cancel();
    // FormCloseQuery: an unsaved edit is saved (yes) or dropped (no); false when its save failed (the edit stays).
    bool CloseQuery();
    // The lookups filled again from their tables (each set-up of the window).
    void FillLookups();

    void qryArticleBeforePost();
    void qryArticleAfterScroll();
    void vkChange(int Level);
    void vkBruttoChange(int Level);
    void RgwChange(int Level);
    void GewinnfaktorChange();
    void UpdateGainFactor();
    void MwstCBChange();
    void ArtikelnrChange(const QString &Text);
    void RefreshPriceRows();
    void AddSerialNumber();

    TKIVOArticleEdit &Edit() { return FEdit; }

    // The pages and the controls tests and the window reach.
    QWidget *pgGeneral = nullptr;
    QWidget *pgExtended = nullptr;
    QWidget *pgSerial = nullptr;
    QLineEdit *edMatchcode = nullptr;
    QLineEdit *edArtnum = nullptr;
    QLineEdit *EK_Preis = nullptr;
    QLabel *lblEkPreis = nullptr;
    QLabel *lblFaktor = nullptr;
    QLineEdit *Gewinnfaktor = nullptr;
    QLineEdit *ListPreis = nullptr;
    QLineEdit *BruttoPreis = nullptr;
    QLabel *lblListPreis = nullptr;
    QComboBox *MwstCB = nullptr;
    QComboBox *cbType = nullptr;
    // The lookups: the stored key of each item under Qt::UserRole, the empty first item for none.
    QComboBox *cbUnit = nullptr;
    QComboBox *cbDiscountGroup = nullptr;
    QComboBox *cbTradeGroup = nullptr;
    QComboBox *cbCountry = nullptr;
    QComboBox *cbManufacturer = nullptr;
    QPlainTextEdit *mmLongText = nullptr;
    QPlainTextEdit *mmInfo = nullptr;
    QLineEdit *edOrdered = nullptr;
    QLineEdit *edStock = nullptr;
    QGroupBox *gbPurchase = nullptr;
    QLineEdit *edEkExtended = nullptr;
    QLabel *lblVat = nullptr;
    QLabel *lblGain = nullptr;
    std::array<QLineEdit *, 5> vk{}, vk_mwst{}, vk_brutto{}, vk_rgw{};
    std::array<QLabel *, 5> vk_label{};
    QCheckBox *cbNoEk = nullptr;
    QLineEdit *edSerial = nullptr;
    QPushButton *btnSerialAdd = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
    TDBKIVOGrid *grdSerial = nullptr;
    db::Query qrySerial;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    struct TBinding
    {
        QWidget *Widget;
        QString Field;
    };
    struct TLookup
    {
        QComboBox *Box;
        QString Field;
        db::Query *Source;
        QString KeyField;
        QStringList Columns; // the first is the text shown
        QVariant None;       // what the empty item stores
    };
    void BuildGeneralPage();
    void BuildExtendedPage();
    void BuildSerialPage();
    QLineEdit *AddEdit(QWidget *Parent, const QString &Field, bool Upper = false);
    QCheckBox *AddFlag(QWidget *Parent, const QString &Caption, const QString &Field);
    QPlainTextEdit *AddMemo(QWidget *Parent, const QString &Field);
    QComboBox *AddLookup(QWidget *Parent, const QString &Field, db::Query &Source, const QString &KeyField,
                         const QStringList &Columns, const QVariant &None);
    void ShowLookup(const TLookup &Lookup);
    void LookupChosen(const TLookup &Lookup, int Index);
    void LongTextLeft();
    // A memo left (or saved while focused): its value written, the long text's naming rule run.
    void MemoLeft(QPlainTextEdit *Memo);
    void FocusColour(QWidget *Widget, bool Focused);
    QString CurrencySuffix() const;
    void RefreshControls();
    void WriteControl(const TBinding &Binding);
    bool Editable() const;
    bool StartEdit();
    void ShowPriceRow(int Level);
    void ShowError(const QString &Text);
    // After a lost connection at the COMMIT of a save: whether the row got stored all the same (Before and Saved
    // the change stamps before and of the save).
    bool StoredAfterLoss(qint32 Id, bool New, const QDateTime &Before, const QDateTime &Saved);
    void PageChanged(int Index);
    void OpenSerials();
    QString Money(double Value) const;
    double Price(int Level) const;
    int RateCode() const;

    TfrmArticle &Form;
    TDM1 &DM;
    TKIVOArticleEdit FEdit;
    std::unique_ptr<TVEXADataLink> FLink;
    QList<TBinding> FBindings;
    QList<TLookup> FLookups;
    bool FArtnumTaken = false;
    bool FIsNewRecord = false;
    qint32 LastID = -1;
    QWidget *LastFocus = nullptr;
    bool FUpdate = false;
    bool FFaktorUpdate = false;
    bool FRefreshing = false;
    bool FFirst = true;
    bool FPosting = false; // the row's unit of work is running
    bool FClosing = false; // the closing question is open
    bool FPurchaseShown = false;
};

} // namespace kivo
