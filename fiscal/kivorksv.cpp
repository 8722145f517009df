// TKIVORKSV: turnover counter, AES key, the machine-readable code, the record step and the roll-back.
#include "fiscal/kivorksv.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/kivocrypt.h"
#include "fiscal/kivokasselog.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "ui/tools/kivo_tools.h"

#include <QCryptographicHash>

#include <openssl/rand.h>

namespace kivo {

namespace {

const char *const kCounterActive =
    "SELECT REC_ID, ZAEHLER FROM UMSATZZAEHLER WHERE KASSEN_ID = :KID AND AKTIV = 'Y' AND AES256 IN (:AES, :KEY) "
    "ORDER BY REC_ID DESC LIMIT 0,1";
const char *const kForUpdate = " FOR UPDATE";
const char *const kCounterUpdate = "UPDATE UMSATZZAEHLER SET ZAEHLER = :ZAEHLER WHERE REC_ID = :ID AND AKTIV = 'Y'";
const char *const kCounterInsert = "INSERT INTO UMSATZZAEHLER (KASSEN_ID, AES256, ZAEHLER) VALUES (:ID, :AES, 0)";
const char *const kCounterDelete =
    "DELETE FROM UMSATZZAEHLER WHERE KASSEN_ID = :ID AND AKTIV = 'Y' AND AES256 = :AES";
const char *const kLastJws = "SELECT JWS FROM DEP WHERE KASSEN_ID = :KID ORDER BY REC_ID DESC LIMIT 0,1";
const char *const kDepInsert =
    "INSERT INTO DEP (ID, QUELLE, KASSEN_ID, BELEGDATUM, AES256, ZERTIFIKAT, ZERTIFIKAT_AUSSTELLER, JWS, MASCHCODE, "
    "MASCHCODEOCR, INFO, SIG_AUSGEFALLEN) VALUES ( :ID, :QUELLE, :KASSEN_ID, :BELEGDATUM, :AES256, :ZERTIFIKAT, "
    ":ZERTIFIKAT_AUSSTELLER, :JWS, :MASCHCODE, :MASCHCODEOCR, :INFO, :SIG_AUSGEFALLEN )";
const char *const kDepDelete = "DELETE FROM DEP WHERE REC_ID = :ID";
const char *const kReceiptLines = "SELECT ARTIKEL_ID FROM JOURNALPOS WHERE JOURNAL_ID = :JID";
// Only till receipts' rows: a payment's DEP row carries a ZAHLUNGEN id that may equal a receipt's.
const char *const kStartMaschcode =
    "SELECT D.MASCHCODE FROM DEP D LEFT OUTER JOIN JOURNALPOS J ON J.JOURNAL_ID=D.ID WHERE J.ARTIKEL_ID=-150 AND "
    "D.KASSEN_ID=:KASSEN_ID AND D.QUELLE=32 ORDER BY D.REC_ID DESC LIMIT 0,1";
const char *const kStartExists =
    "SELECT J.REC_ID FROM JOURNALPOS JP LEFT JOIN JOURNAL J ON JP.JOURNAL_ID = J.REC_ID WHERE J.QUELLE=3 AND "
    "J.QUELLE_SUB=2 AND J.KASSEN_ID = :KASSENID AND JP.ARTIKEL_ID = -150 ORDER BY J.REC_ID DESC LIMIT 0,1";
const char *const kKeyName = "RKSV_AESKEY";

// Base64url of the JWS header {"alg":"ES256"}.
const char *const kJwsHeader = "eyJhbGciOiJFUzI1NiJ9";
const char *const kOutageText = "Sicherheitseinrichtung ausgefallen";

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

QByteArray sha256(const QByteArray &Bytes)
{
    return QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256);
}

} // namespace

TKIVORKSV::TKIVORKSV(TDM1 &DM, const QByteArray &CashRegisterNo)
    : FDM(DM), FQuery(DM.GetQuery()), FCipher(std::make_unique<TKIVO_rijndael>()), FKassenID(CashRegisterNo)
{
    FCipher->SetCipherMode(cmCTR);
}

TKIVORKSV::~TKIVORKSV()
{
    if (FQuery)
        FQuery->Close();
}

void TKIVORKSV::SetDepReceiptType(TKIVOPosReceiptType Value)
{
    FDepReceiptType = Value;
    switch (Value) {
    case ntNull:
        FInfo = QStringLiteral("NUll BELEG");
        break;
    case ntStart:
        FInfo = QStringLiteral("START BELEG");
        break;
    case ntMonth:
        FInfo = QStringLiteral("MONATS BELEG");
        break;
    case ntYear:
        FInfo = QStringLiteral("JAHRES BELEG");
        break;
    case ntNormal:
        FInfo = QStringLiteral("STANDARD BELEG");
        break;
    case ntCollect:
        FInfo = QStringLiteral("SAMMEL BELEG");
        break;
    case ntStorno:
        FInfo = QStringLiteral("STORNO BELEG");
        break;
    }
}

void TKIVORKSV::SetCardReader(IKIVOCardReader *Value)
{
    FCardReader = Value;
    FPinRefused = false;
}

void TKIVORKSV::SetCardPIN(const QString &Value)
{
    if (Value != FCardPIN)
        FPinRefused = false;
    FCardPIN = Value;
}

void TKIVORKSV::SetAESBase64Key(const QString &Value)
{
    FAESBase64Key = Value;
    FAESKey = Value.size() == 44 ? QByteArray::fromBase64(Value.toLatin1()) : QByteArray();
}

// Inside the unit of work of a booking the row (and the message WriteRKSVLog shows) waits for its end: a failure
// rolls the booking back, its log row must stay, and no message waits for the user while the rows are locked.
void TKIVORKSV::log(qint32 Source, const QString &Text)
{
    TDM1 &dm = FDM;
    const qint32 id = FFremdId, till = FKassenID.toInt();
    const QString number = QString::fromLatin1(FBelegnummer);
    FDM.Connection.AtTransactionEnd([&dm, Source, id, till, number, Text] {
        try {
            dm.WriteRKSVLog(Source, id, till, number, Text, true);
        } catch (const db::DbError &e) {
            qCWarning(lcKasse).noquote() << "RKSV log not written:" << Text << "-" << e.message();
        }
    });
}

// ---- counter ----------------------------------------------------------------------------------------------------

// The till's active row of the current key: its check value, or the key text itself in rows of older versions.
// Inside a unit of work the row is locked until it ends.
std::optional<TKIVORKSV::CounterRow> TKIVORKSV::activeCounter(bool Lock)
{
    const QString check = GetAESCheck(FAESBase64Key);
    if (check.isEmpty())
        return std::nullopt;
    db::Query &q = *FQuery;
    q.Close();
    q.SQL().SetText(text(kCounterActive) + (Lock ? text(kForUpdate) : QString()));
    q.ParamByName(QStringLiteral("KID")).SetAsInteger(FKassenID.toInt());
    q.ParamByName(QStringLiteral("AES")).SetAsString(check);
    q.ParamByName(QStringLiteral("KEY")).SetAsString(FAESBase64Key);
    q.Open();
    std::optional<CounterRow> row;
    if (!q.IsEmpty())
        row = CounterRow{q.FieldByName(QStringLiteral("REC_ID")).AsLargeInt(),
                         q.FieldByName(QStringLiteral("ZAEHLER")).AsLargeInt()};
    q.Close();
    return row;
}

qint64 TKIVORKSV::GetUmsatzzaehler()
{
    try {
        const auto row = activeCounter(false);
        return row ? row->value : 0;
    } catch (const db::DbError &e) {
        qCWarning(lcKasse).noquote() << "turnover counter not read:" << e.message();
        return 0;
    }
}

qint64 TKIVORKSV::CodeCents(double Amount)
{
    return tools::RoundAwayFromZero(Amount * 100.0);
}

bool TKIVORKSV::UpdateUmsatzzaehler(double Summe)
{
    Q_UNUSED(Summe) // the counter moves by the amounts the code shows; Summe is their sum
    FCounterRecId.reset();
    try {
        const auto row = activeCounter(true);
        if (!row) {
            log(rlCounter, QStringLiteral("Umsatzzähler nicht aktualisierbar: kein Umsatzzähler für Kasse %1 und "
                                          "den aktuellen AES-Schlüssel")
                               .arg(QString::fromLatin1(FKassenID)));
            return false;
        }
        const qint64 cents = CodeCents(FSummeNormal) + CodeCents(FSummeErmaessigt1) +
                             CodeCents(FSummeErmaessigt2) + CodeCents(FSummeNull) + CodeCents(FSummeBesonders);
        FUmsatzzaehlerAlt = row->value;
        FUmsatzzaehler = row->value + cents;
        db::Sql s(&FDM.Connection);
        s.SQL().SetText(text(kCounterUpdate));
        s.ParamByName(QStringLiteral("ZAEHLER")).SetAsInteger(FUmsatzzaehler);
        s.ParamByName(QStringLiteral("ID")).SetAsInteger(row->recId);
        s.Execute();
        FCounterRecId = row->recId;
        return true;
    } catch (const db::DbError &e) {
        log(rlCounter, QStringLiteral("Umsatzzähler nicht aktualisierbar: ") + e.message());
        return false;
    }
}

void TKIVORKSV::SetUmsatzzaehlerNull()
{
    const QString check = GetAESCheck(FAESBase64Key);
    if (check.isEmpty()) {
        log(rlCounter, QStringLiteral("Umsatzzähler nicht erstellbar"));
        return;
    }
    try {
        db::Sql s(&FDM.Connection);
        s.SQL().SetText(text(kCounterInsert));
        s.ParamByName(QStringLiteral("ID")).SetAsInteger(FKassenID.toInt());
        s.ParamByName(QStringLiteral("AES")).SetAsString(check);
        s.Execute();
    } catch (const db::DbError &e) {
        log(rlCounter, QStringLiteral("Umsatzzähler nicht erstellbar: ") + e.message());
    }
}

bool TKIVORKSV::RemoveUmsatzzaehler()
{
    const QString check = GetAESCheck(FAESBase64Key);
    if (check.isEmpty()) {
        log(rlCounter, QStringLiteral("Umsatzzähler nicht löschbar"));
        return false;
    }
    try {
        for (const QString &id : {check, FAESBase64Key}) {
            db::Sql s(&FDM.Connection);
            s.SQL().SetText(text(kCounterDelete));
            s.ParamByName(QStringLiteral("ID")).SetAsInteger(FKassenID.toInt());
            s.ParamByName(QStringLiteral("AES")).SetAsString(id);
            s.Execute();
        }
        return true;
    } catch (const db::DbError &e) {
        log(rlCounter, QStringLiteral("Umsatzzähler nicht löschbar: ") + e.message());
        return false;
    }
}

TKIVOPosReceiptType TKIVORKSV::GetReceiptType(qint32 JournalID)
{
    db::Query &q = *FQuery;
    q.Close();
    q.SQL().SetText(text(kReceiptLines));
    q.ParamByName(QStringLiteral("JID")).SetAsInteger(JournalID);
    q.Open();
    QList<qint32> ids;
    for (q.First(); !q.Eof(); q.Next())
        ids << q.FieldByName(QStringLiteral("ARTIKEL_ID")).AsInteger();
    q.Close();
    for (const auto &[id, type] : {std::pair{-150, ntStart}, {-151, ntNull}, {-152, ntMonth}, {-153, ntYear}})
        if (ids.contains(id))
            return type;
    return ntNormal;
}

bool TKIVORKSV::isFirst()
{
    db::Query &q = *FQuery;
    q.Close();
    q.SQL().SetText(text(kStartExists));
    q.ParamByName(QStringLiteral("KASSENID")).SetAsInteger(FKassenID.toInt());
    q.Open();
    const bool found = q.RecordCount() == 1;
    q.Close();
    return found;
}

// ---- key ----------------------------------------------------------------------------------------------------------

QString TKIVORKSV::GetAESBase64Key(const QString &Cashier)
{
    if (FAESBase64Key.size() < 44) {
        try {
            SetAESBase64Key(FDM.Clients->GetRegValueLong(QStringLiteral("KASSE") + Cashier, text(kKeyName), {}));
        } catch (const db::DbError &e) {
            qCWarning(lcKasse).noquote() << "RKSV key not read:" << e.message();
        }
    }
    if (FAESBase64Key.size() != 44) {
        if (FUseRKSV)
            log(rlAesKey, QStringLiteral("AES-Key nicht lesbar"));
        return {};
    }
    return FAESBase64Key;
}

QByteArray TKIVORKSV::GetAESKey(const QString &Cashier)
{
    if (GetAESBase64Key(Cashier).isEmpty())
        return {};
    return FAESKey;
}

QString TKIVORKSV::GetAESCheck(const QString &AESBase64Key)
{
    if (AESBase64Key.size() < 44)
        return {};
    return QString::fromLatin1(sha256(AESBase64Key.toUtf8()).left(3).toBase64());
}

QString TKIVORKSV::MakeBase64AESKey()
{
    QByteArray key(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(key.size())) != 1)
        return {};
    return QString::fromLatin1(key.toBase64());
}

// ---- code -------------------------------------------------------------------------------------------------------

QString TKIVORKSV::ISO8601(const QDateTime &Value)
{
    return Value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QString TKIVORKSV::CodeAmount(qint64 Cents)
{
    const qint64 a = Cents < 0 ? -Cents : Cents;
    return (Cents < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + u',' +
           QStringLiteral("%1").arg(a % 100, 2, 10, QChar(u'0'));
}

QString TKIVORKSV::GetBase64Umsatzzaehler(qint64 UmsatzCent)
{
    if (FAESKey.size() != 32)
        return {};
    QByteArray block(16, '\0');
    qint64 be = UmsatzCent;
    tools::SwapInt64BigEndian(be);
    memcpy(block.data(), &be, 8);
    const QByteArray iv = sha256((QString::fromLatin1(FKassenID) + QString::fromLatin1(FBelegnummer)).toUtf8());
    FCipher->Init(FAESKey, 256, iv.left(16));
    QByteArray out(16, '\0');
    FCipher->Encrypt(block.constData(), out.data(), 16);
    FCipher->Burn();
    return QString::fromLatin1(out.left(8).toBase64());
}

QString TKIVORKSV::encryptedCounter()
{
    if (FStorno) {
        FStorno = false;
        return QStringLiteral("U1RP");
    }
    return GetBase64Umsatzzaehler(FUmsatzzaehler);
}

// A start receipt restarts the chain from the till number; every other receipt chains to the till's newest row.
QString TKIVORKSV::chainValue()
{
    QByteArray input;
    if (FDepReceiptType == ntStart) {
        input = FKassenID;
    } else {
        db::Query &q = *FQuery;
        q.Close();
        q.SQL().SetText(text(kLastJws));
        q.ParamByName(QStringLiteral("KID")).SetAsInteger(FKassenID.toInt());
        q.Open();
        if (!q.IsEmpty())
            input = q.FieldByName(QStringLiteral("JWS")).AsString().toUtf8();
        q.Close();
    }
    return QString::fromLatin1(sha256(input).left(8).toBase64());
}

QString TKIVORKSV::GetStartMaschcode()
{
    db::Query &q = *FQuery;
    q.Close();
    q.SQL().SetText(text(kStartMaschcode));
    q.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(FKassenID.toInt());
    q.Open();
    const QString code = q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("MASCHCODE")).AsString();
    q.Close();
    return code;
}

bool TKIVORKSV::Proceed()
{
    FLastInsertId = -1;
    try {
        const QString counter = encryptedCounter();
        if (counter.isEmpty()) {
            log(rlAesKey, QStringLiteral("AES-Key nicht lesbar"));
            return false;
        }
        const QStringList fields{RKA(),
                                 QString::fromLatin1(FKassenID),
                                 QString::fromLatin1(FBelegnummer),
                                 ISO8601(FBelegDatum),
                                 CodeAmount(CodeCents(FSummeNormal)),
                                 CodeAmount(CodeCents(FSummeErmaessigt1)),
                                 CodeAmount(CodeCents(FSummeErmaessigt2)),
                                 CodeAmount(CodeCents(FSummeNull)),
                                 CodeAmount(CodeCents(FSummeBesonders)),
                                 counter,
                                 FSigFail ? FLetzteZertifikatNr : FZertifikatNr,
                                 chainValue()};
        FLastCode = fields.join(u'_');
        const QString signingInput = text(kJwsHeader) + u'.' + tools::Base64UrlEncodeString(FLastCode);
        QString sigPart, maschcode, sigFailed;
        if (FSigFail) {
            const QByteArray outage(kOutageText);
            sigPart = tools::Base64UrlEncodeBytes(outage);
            maschcode = FLastCode + u'_' + tools::Base64EncodeBytes(outage);
            sigFailed = text(kOutageText);
        } else {
            const QByteArray signature = GetCardSignature(signingInput.toLatin1());
            if (signature.isEmpty())
                return false;
            sigPart = tools::Base64UrlEncodeBytes(signature);
            maschcode = FLastCode + u'_' + tools::Base64EncodeBytes(signature);
        }
        const QString jws = signingInput + u'.' + sigPart;
        db::Sql s(&FDM.Connection);
        s.SQL().SetText(text(kDepInsert));
        s.ParamByName(QStringLiteral("ID")).SetAsInteger(FFremdId);
        s.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(FQuelle);
        s.ParamByName(QStringLiteral("KASSEN_ID")).SetAsInteger(FKassenID.toInt());
        s.ParamByName(QStringLiteral("BELEGDATUM")).SetAsDateTime(FBelegDatum);
        s.ParamByName(QStringLiteral("AES256")).SetAsString(GetAESCheck(FAESBase64Key));
        s.ParamByName(QStringLiteral("ZERTIFIKAT")).SetAsString(FCertificate.isEmpty() ? FLastCertificate
                                                                                      : FCertificate);
        s.ParamByName(QStringLiteral("ZERTIFIKAT_AUSSTELLER")).SetAsString(QString());
        s.ParamByName(QStringLiteral("JWS")).SetAsString(jws);
        s.ParamByName(QStringLiteral("MASCHCODE")).SetAsString(maschcode);
        s.ParamByName(QStringLiteral("MASCHCODEOCR")).SetAsString(tools::RKSVCodeToOCR(maschcode));
        s.ParamByName(QStringLiteral("INFO")).SetAsString(FInfo);
        s.ParamByName(QStringLiteral("SIG_AUSGEFALLEN")).SetAsString(sigFailed);
        s.Execute();
        FLastInsertId = qint32(s.LastInsertId());
        return true;
    } catch (const db::DbError &e) {
        qCWarning(lcKasse).noquote() << "DEP row not written:" << e.message();
        log(rlDep, QStringLiteral("DEP kann nicht geschrieben werden"));
        return false;
    }
}

void TKIVORKSV::RollBack(qint32 ID)
{
    if (FCounterRecId) {
        try {
            db::Sql s(&FDM.Connection);
            s.SQL().SetText(text(kCounterUpdate));
            s.ParamByName(QStringLiteral("ZAEHLER")).SetAsInteger(FUmsatzzaehlerAlt);
            s.ParamByName(QStringLiteral("ID")).SetAsInteger(*FCounterRecId);
            s.Execute();
            FUmsatzzaehler = FUmsatzzaehlerAlt;
        } catch (const db::DbError &e) {
            log(rlCounter, QStringLiteral("Umsatzzähler nicht änderbar"));
        }
    }
    if (ID >= 0) {
        try {
            db::Sql s(&FDM.Connection);
            s.SQL().SetText(text(kDepDelete));
            s.ParamByName(QStringLiteral("ID")).SetAsInteger(ID);
            s.Execute();
        } catch (const db::DbError &e) {
            qCWarning(lcKasse).noquote() << "DEP row" << ID << "not deleted:" << e.message();
        }
    }
}

} // namespace kivo
