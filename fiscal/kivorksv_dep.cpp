// The DEP7 export: the till's signed receipts of a range of days, grouped by signing certificate, as JSON.
#include "fiscal/kivorksv.h"

#include "core/dm1.h"
#include "fiscal/kivokasselog.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/rtl/floatformat.h"

#include <QFile>
#include <QSaveFile>

namespace kivo {

namespace {

const char *const kDepRange =
    "SELECT ZERTIFIKAT, JWS FROM DEP WHERE KASSEN_ID = :KID AND TO_DAYS(BELEGDATUM) >=TO_DAYS(:VON) AND "
    "TO_DAYS(BELEGDATUM) <=TO_DAYS(:BIS) ORDER BY REC_ID";

// A JSON string with quotes; every character outside printable ASCII is escaped.
void appendJsonString(QByteArray &Out, const QString &Text)
{
    Out.append('"');
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            Out.append("\\\"");
            break;
        case u'\\':
            Out.append("\\\\");
            break;
        case u'\n':
            Out.append("\\n");
            break;
        case u'\r':
            Out.append("\\r");
            break;
        case u'\t':
            Out.append("\\t");
            break;
        default:
            if (u < 0x20 || u > 0x7E)
                Out.append(QStringLiteral("\\u%1").arg(u, 4, 16, QChar(u'0')).toLatin1());
            else
                Out.append(char(u));
        }
    }
    Out.append('"');
}

// Writes the DEP7 object group by group, indented by two blanks a level.
class TDep7Writer
{
public:
    void openGroup(const QString &Certificate, const QStringList &CAs)
    {
        m_out.append(m_groups++ ? ",\n    {\n" : "\n    {\n");
        m_out.append("      \"Signaturzertifikat\": ");
        appendJsonString(m_out, Certificate);
        m_out.append(",\n      \"Zertifizierungsstellen\": [");
        for (qsizetype i = 0; i < CAs.size(); ++i) {
            m_out.append(i ? ",\n        " : "\n        ");
            appendJsonString(m_out, CAs.at(i));
        }
        m_out.append(CAs.isEmpty() ? "],\n" : "\n      ],\n");
        m_out.append("      \"Belege-kompakt\": [");
        m_receipts = 0;
    }
    void receipt(const QString &Jws)
    {
        m_out.append(m_receipts++ ? ",\n        " : "\n        ");
        appendJsonString(m_out, Jws);
    }
    void closeGroup() { m_out.append(m_receipts ? "\n      ]\n    }" : "]\n    }"); }
    QByteArray finish()
    {
        QByteArray all("{\n  \"Belege-Gruppe\": [");
        all.append(m_out);
        all.append(m_groups ? "\n  ]\n}\n" : "]\n}\n");
        return all;
    }
    QByteArray &body() { return m_out; }

private:
    QByteArray m_out;
    int m_groups = 0;
    int m_receipts = 0;
};

} // namespace

bool TKIVORKSV::ExportDEP(const QDate &JournalDateFrom, const QDate &JournalDateTo, const QString &FileName,
                          QString &ErrorMessage)
{
    ErrorMessage.clear();
    db::Query &q = *FQuery;
    struct Closer
    {
        db::Query &q;
        ~Closer() { q.Close(); }
    } closer{q};
    TDep7Writer w;
    try {
        q.Close();
        q.SQL().SetText(QString::fromUtf8(kDepRange));
        q.ParamByName(QStringLiteral("KID")).SetAsInteger(FKassenID.toInt());
        q.ParamByName(QStringLiteral("VON")).SetAsDate(JournalDateFrom);
        q.ParamByName(QStringLiteral("BIS")).SetAsDate(JournalDateTo);
        q.Open();
        if (q.IsEmpty()) {
            ErrorMessage = QStringLiteral("Keine zu exportieren Daten vorhanden.\r\nEin Export ist nicht möglich");
            return false;
        }
        const db::Field &cert = q.FieldByName(QStringLiteral("ZERTIFIKAT"));
        const db::Field &jws = q.FieldByName(QStringLiteral("JWS"));
        bool open = false;
        QString groupCert;
        for (q.First(); !q.Eof(); q.Next()) {
            // a row without certificate (signed in outage) stays in the open group
            const QString c = cert.AsString();
            if (!open || (!c.isEmpty() && c != groupCert)) {
                if (open)
                    w.closeGroup();
                w.openGroup(c, {});
                groupCert = c;
                open = true;
            }
            w.receipt(jws.AsString());
        }
        w.closeGroup();
    } catch (const db::DbError &e) {
        qCWarning(lcKasse).noquote() << "DEP export: rows not read:" << e.message();
        ErrorMessage = QStringLiteral("Die Datei ") + FileName + QStringLiteral(" konnte nicht geschrieben werden!");
        return false;
    }
    QSaveFile f(FileName);
    const QByteArray bytes = w.finish();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        ErrorMessage = QStringLiteral("Die Datei ") + FileName + QStringLiteral(" konnte nicht geschrieben werden!");
        return false;
    }
    return true;
}

void TKIVOExportDEP::Init()
{
    FReceipts.clear();
    FCAs.clear();
    FSignaturZertifikat.clear();
}

QString TKIVOExportDEP::JSONString() const
{
    TDep7Writer w;
    QStringList cas;
    for (const TZertifizierungsstelle &ca : FCAs)
        cas << ca.Signatur;
    w.openGroup(FSignaturZertifikat, cas);
    for (const TKIVODEPEintrag &r : FReceipts) {
        const QStringList fields{r.KassenID,
                                 r.Belegnummer,
                                 r.BelegDatumUhrzeit.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
                                 rtl::FloatToStr(r.BetragSatzNormal),
                                 rtl::FloatToStr(r.BetragSatzErmaessigt1),
                                 rtl::FloatToStr(r.BetragSatzErmaessigt2),
                                 rtl::FloatToStr(r.BetragSatzNull),
                                 rtl::FloatToStr(r.BetragSatzBesonders),
                                 r.StandUmsatzZaehler,
                                 r.ZertifikatSeriennummer,
                                 r.SigVorherigerBeleg};
        w.receipt(fields.join(u'_'));
    }
    w.closeGroup();
    return QString::fromLatin1(w.finish());
}

} // namespace kivo
