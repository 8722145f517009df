#pragma once
// TKIVORKSV: the RKSV signing of one Austrian till. For every receipt, cancellation and payment the booking engine
// books it moves the till's encrypted turnover counter, chains the receipt to the one before, builds the
// machine-readable code, has the signature card sign it (or marks the signature unit as failed) and writes the
// DEP row. Counter move and DEP row run on the data module's connection, so they join the unit of work of what
// they sign and go with its rollback.
//
// Failures come back as false (or an empty result) and are written to RKSV_LOG through TDM1::WriteRKSVLog with
// their source (1 signature card, 3 turnover counter, 5 DEP, 99 AES key) when the unit of work ends, so they stay
// after its rollback; nothing is shown from here beyond what WriteRKSVLog shows. No log text holds the PIN or the
// key.
//
//   kivorksv.cpp        counter, key, codes, the record step and the roll-back
//   kivorksv_card.cpp   the signature card's command sequence (GetCardSignature, SendAPDU, GetPinBlock)
//   kivorksv_dep.cpp    the DEP7 export (ExportDEP, TKIVOExportDEP)

#include "core/ikivorksv.h"
#include "fiscal/ikivocardreader.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace kivo {

class TDM1;
class TKIVO_rijndael;
namespace db {
class Query;
}

// RKSV_LOG sources.
enum TKIVORKSVLogSource : qint32 {
    rlCard = 1,         // signature card
    rlSigFail = 2,      // signature unit set to failed
    rlCounter = 3,      // turnover counter
    rlStartReceipt = 4, // start receipt made
    rlDep = 5,          // DEP
    rlAesKey = 99,      // AES key
};

class TKIVORKSV : public IKIVORKSV
{
public:
    TKIVORKSV(TDM1 &DM, const QByteArray &CashRegisterNo);
    ~TKIVORKSV() override;
    TKIVORKSV(const TKIVORKSV &) = delete;
    TKIVORKSV &operator=(const TKIVORKSV &) = delete;

    // ---- the booking to sign (IKIVORKSV) ----------------------------------------------------------------------
    bool SigFail() const override { return FSigFail; }
    void SetSigFail(bool Value) { FSigFail = Value; }
    void SetStorno(bool Value) override { FStorno = Value; }
    bool Storno() const { return FStorno; }
    void SetQuelle(qint32 Value) override { FQuelle = Value; }
    void SetFremdId(qint32 Value) override { FFremdId = Value; }
    void SetBelegnummer(const QByteArray &Value) override { FBelegnummer = Value; }
    void SetBelegDatum(const QDateTime &Value) override { FBelegDatum = Value; }
    void SetSummeNormal(double Value) override { FSummeNormal = Value; }
    void SetSummeErmaessigt1(double Value) override { FSummeErmaessigt1 = Value; }
    void SetSummeErmaessigt2(double Value) override { FSummeErmaessigt2 = Value; }
    void SetSummeNull(double Value) override { FSummeNull = Value; }
    void SetSummeBesonders(double Value) override { FSummeBesonders = Value; }
    void SetSummeBeleg(double Value) override { FSummeBeleg = Value; }
    void SetDepReceiptType(TKIVOPosReceiptType Value) override;
    TKIVOPosReceiptType DepReceiptType() const { return FDepReceiptType; }
    const QString &Info() const { return FInfo; }

    // The counter moves by the cents of the five amounts as the code shows them (so it always equals their sum);
    // without the till's active counter row of the current key nothing moves (log 3) and the result is false.
    bool UpdateUmsatzzaehler(double Summe) override;
    bool Proceed() override;
    void RollBack(qint32 ID) override;
    qint32 LastInsertId() const override { return FLastInsertId; }

    // ---- till, card and key -----------------------------------------------------------------------------------
    const QByteArray &KassenID() const { return FKassenID; }
    bool UseRKSV() const { return FUseRKSV; }
    void SetUseRKSV(bool Value) { FUseRKSV = Value; }
    bool SignaturOk() const { return FSignaturOk; }
    void SetSignaturOk(bool Value) { FSignaturOk = Value; }
    // The reader holding the signature card (not owned). Setting a reader, even the same one again after the
    // card was reinserted, lets a refused PIN be tried once more.
    IKIVOCardReader *CardReader() const { return FCardReader; }
    void SetCardReader(IKIVOCardReader *Value);
    // The card PIN as its digits (a stored number reads as its decimal text). A changed PIN may be tried again.
    const QString &CardPIN() const { return FCardPIN; }
    void SetCardPIN(const QString &Value);
    const QString &Certificate() const { return FCertificate; }
    void SetCertificate(const QString &Value) { FCertificate = Value; }
    const QString &LastCertificate() const { return FLastCertificate; }
    void SetLastCertificate(const QString &Value) { FLastCertificate = Value; }
    const QString &ZertifikatNr() const { return FZertifikatNr; }
    void SetZertifikatNr(const QString &Value) { FZertifikatNr = Value; }
    const QString &LetzteZertifikatNr() const { return FLetzteZertifikatNr; }
    void SetLetzteZertifikatNr(const QString &Value) { FLetzteZertifikatNr = Value; }
    const QString &AESBase64Key() const { return FAESBase64Key; }
    void SetAESBase64Key(const QString &Value);
    static QString RKA() { return QStringLiteral("_R1-AT1"); }
    // A booked start receipt of the till exists.
    bool isFirst();

    // The card's last transmit result and status word (for the error texts).
    quint32 CardResult() const { return FCardResult; }
    quint16 SW12() const { return FSW12; }

    // ---- counter ----------------------------------------------------------------------------------------------
    // ZAEHLER of the till's active counter row of the current key; 0 when there is none.
    qint64 GetUmsatzzaehler();
    // Creates the till's counter row at 0 for the current key (log 3 without a key).
    void SetUmsatzzaehlerNull();
    // Deletes the till's active counter row of the current key; false (log 3) without a key or when the delete
    // failed.
    bool RemoveUmsatzzaehler();

    TKIVOPosReceiptType GetReceiptType(qint32 JournalID);

    // ---- key and codes ----------------------------------------------------------------------------------------
    // The till's key from its protected setting "KASSE" + Cashier / "RKSV_AESKEY" unless the held one is whole;
    // empty (log 99 under RKSV) when it is not 44 characters.
    QString GetAESBase64Key(const QString &Cashier);
    QByteArray GetAESKey(const QString &Cashier);
    // The key's check value: Base64 of the first 3 bytes of SHA-256 of the key text; empty for a short key.
    static QString GetAESCheck(const QString &AESBase64Key);
    // 32 random bytes in Base64.
    static QString MakeBase64AESKey();
    // The encrypted counter field for UmsatzCent under the held key, KassenID and Belegnummer.
    QString GetBase64Umsatzzaehler(qint64 UmsatzCent);
    // MASCHCODE of the till's newest start receipt; empty when none.
    QString GetStartMaschcode();
    static QString ISO8601(const QDateTime &Value);
    // An amount of the code: two decimals, decimal comma, no thousands separator.
    static QString CodeAmount(qint64 Cents);
    static qint64 CodeCents(double Amount);

    // ---- signature card (kivorksv_card.cpp) -------------------------------------------------------------------
    // The card type of an ATR (0 or 1, -1 for none supported); PinRef81 false selects the VERIFY reference 8A.
    static qint8 CardTypeOfATR(const QByteArray &ATR, bool &PinRef8A);
    QByteArray GetCardSignature(const QByteArray &SigningInput);
    bool SendAPDU(IKIVOCardReader &Reader, const QByteArray &Command, bool WithLe, QByteArray &Response,
                  const QByteArray &Data = {});
    QByteArray GetPinBlock(qint8 CardType);

    // ---- DEP export (kivorksv_dep.cpp) ------------------------------------------------------------------------
    bool ExportDEP(const QDate &JournalDateFrom, const QDate &JournalDateTo, const QString &FileName,
                   QString &ErrorMessage);

    // The code without its signature part, as Proceed builds it (for the tests and the info dialog).
    QString LastCode() const { return FLastCode; }

private:
    struct CounterRow
    {
        qint64 recId = 0;
        qint64 value = 0;
    };
    std::optional<CounterRow> activeCounter(bool Lock);
    void log(qint32 Source, const QString &Text);
    QString encryptedCounter();
    QString chainValue();

    TDM1 &FDM;
    std::unique_ptr<db::Query> FQuery;
    std::unique_ptr<TKIVO_rijndael> FCipher;
    QByteArray FKassenID;
    QByteArray FBelegnummer;
    QDateTime FBelegDatum;
    double FSummeNormal = 0, FSummeErmaessigt1 = 0, FSummeErmaessigt2 = 0, FSummeNull = 0, FSummeBesonders = 0;
    double FSummeBeleg = 0;
    qint32 FFremdId = -1;
    qint32 FQuelle = 0;
    bool FStorno = false;
    TKIVOPosReceiptType FDepReceiptType = ntNormal;
    QString FInfo = QStringLiteral("STANDARD BELEG");
    bool FUseRKSV = false;
    bool FSigFail = false;
    bool FSignaturOk = false;
    IKIVOCardReader *FCardReader = nullptr;
    QString FCardPIN;
    bool FPinRefused = false;
    QString FCertificate, FLastCertificate, FZertifikatNr, FLetzteZertifikatNr;
    QString FAESBase64Key;
    QByteArray FAESKey;
    qint32 FLastInsertId = -1;
    qint64 FUmsatzzaehler = 0;
    qint64 FUmsatzzaehlerAlt = 0;
    std::optional<qint64> FCounterRecId; // the row UpdateUmsatzzaehler moved
    quint32 FCardResult = 0;
    quint16 FSW12 = 0;
    QByteArray FCardResponse;
    QString FLastCode;
};

// Builds one DEP7 group from receipt records held in memory (a check of the format, not on the road of a sale).
struct TKIVODEPEintrag
{
    QString KassenID, Belegnummer;
    QDateTime BelegDatumUhrzeit;
    double BetragSatzNormal = 0, BetragSatzErmaessigt1 = 0, BetragSatzErmaessigt2 = 0, BetragSatzNull = 0,
           BetragSatzBesonders = 0;
    QString StandUmsatzZaehler, ZertifikatSeriennummer, SigVorherigerBeleg;
};

struct TZertifizierungsstelle
{
    QString Signatur;
};

class TKIVOExportDEP
{
public:
    TKIVOExportDEP() = default;
    void Init();
    void AddReceipt(const TKIVODEPEintrag &Receipt) { FReceipts.append(Receipt); }
    void AddCA(const QString &Certificate) { FCAs.append(TZertifizierungsstelle{Certificate}); }
    const QString &SignaturZertifikat() const { return FSignaturZertifikat; }
    void SetSignaturZertifikat(const QString &Value) { FSignaturZertifikat = Value; }
    QString JSONString() const;

private:
    QList<TKIVODEPEintrag> FReceipts;
    QList<TZertifizierungsstelle> FCAs;
    QString FSignaturZertifikat;
};

} // namespace kivo
