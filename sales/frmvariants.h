#pragma once
// The small article choosers of the sales screen, all modal, all reading the back office's article tables:
//   TfrmVariants       the master article or one of its variants ("Varianten"); made per use;
//   TfrmSuppliesSpare  an accessory ("ZUB") or spare part ("ERS") of the current line's article; one per run;
//   TfrmPaket          an article package ("Artikelpakete"); made per use.
// Each returns its choice through a read-only property that is -1 until something is chosen; the modal result
// OK tells the opener to read it.

#include "platform/db/query.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;

namespace kivo {

class TDM1;
class TDBKIVOGrid;
class TVEXAGroupBox;

// The sales price column of a price level: "VK" + level (+ "B" for gross); a level outside 1..5 reads level 5.
QString PriceColumn(qint32 PriceLevel, bool Gross);

class TfrmVariants : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmVariants(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmVariants() override;

    qint32 ArticleId() const { return FArticleId; }
    void SetArticleId(qint32 Value) { FArticleId = Value; }
    qint32 PriceLevel() const { return FPriceLevel; }
    void SetPriceLevel(qint32 Value) { FPriceLevel = Value; }
    bool Gross() const { return FGross; }
    void SetGross(bool Value) { FGross = Value; }
    qint32 Result() const { return FResult; }

    int ShowModal();
    void FormShow();
    void btnVariantClick(); // "Variante Übernehmen", F12
    void btnMasterClick();  // "Hauptartikel Übernehmen", F11
    std::function<void(TfrmVariants &)> OnShown;

    TVEXAGroupBox *grpMaster = nullptr;
    TVEXAGroupBox *grpVariants = nullptr;
    TDBKIVOGrid *grdMaster = nullptr;
    TDBKIVOGrid *grdVariants = nullptr;
    QPushButton *btnMaster = nullptr;
    QPushButton *btnVariant = nullptr;
    QPushButton *btnClose = nullptr;
    db::Query qryMaster;
    db::Query qryVariants;

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void CalcPrice(db::DataSet &Data);
    TDM1 &DM;
    qint32 FArticleId = -1;
    qint32 FPriceLevel = 1;
    bool FGross = true;
    qint32 FResult = -1;
};

class TfrmSuppliesSpare : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSuppliesSpare(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmSuppliesSpare() override;

    // In: the main article; out: the chosen accessory or spare part (-1 when none).
    qint32 ArticleId() const { return FArticleId; }
    void SetArticleId(qint32 Value) { FArticleId = Value; }
    const QString &ArticleType() const { return FArticleType; } // "ZUB" or "ERS"
    void SetArticleType(const QString &Value) { FArticleType = Value; }
    qint32 PriceLevel() const { return FPriceLevel; }
    void SetPriceLevel(qint32 Value) { FPriceLevel = Value; }
    bool Gross() const { return FGross; }
    void SetGross(bool Value) { FGross = Value; }
    // Out: the quantity of the chosen part per main article.
    double Quantity() const { return FQuantity; }

    int ShowModal();
    void FormShow();
    void FormClose();
    void btnApplyClick();
    void cbStockClick();
    std::function<void(TfrmSuppliesSpare &)> OnShown;

    QLabel *lblHead = nullptr;
    TVEXAGroupBox *grpMaster = nullptr;
    TVEXAGroupBox *grpParts = nullptr;
    TDBKIVOGrid *grdMaster = nullptr;
    TDBKIVOGrid *grdParts = nullptr;
    QCheckBox *cbStock = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnClose = nullptr;
    db::Query qryMaster;
    db::Query qryParts;

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void OpenParts();
    TDM1 &DM;
    qint32 FMainArticle = -1;
    qint32 FArticleId = -1;
    QString FArticleType = QStringLiteral("ZUB");
    qint32 FPriceLevel = 1;
    bool FGross = true;
    double FQuantity = 1;
};

class TfrmPaket : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPaket(TDM1 &DM, QWidget *Parent = nullptr);
    ~TfrmPaket() override;

    qint32 PaketId() const { return FPaketId; }

    int ShowModal();
    void FormActivate();
    void btnApplyClick();
    void btnDetailsClick();
    std::function<void(TfrmPaket &)> OnShown;

    QLabel *lblHead = nullptr;
    TDBKIVOGrid *grdPakete = nullptr;
    TDBKIVOGrid *grdPositions = nullptr;
    QWidget *pnlPositions = nullptr;
    QSplitter *Splitter = nullptr;
    QPushButton *btnDetails = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnClose = nullptr;
    db::Query qryPakete;
    db::Query qryPositions;

private:
    void ShowDetails(bool On);
    void UpdateApply();
    TDM1 &DM;
    qint32 FPaketId = -1;
};

} // namespace kivo
