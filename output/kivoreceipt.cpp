#include "output/kivoreceipt.h"

#include "core/idialogs.h"
#include "core/kivoclients.h"
#include "core/kivocodes.h"
#include "core/texts/translatetext.h"
#include "core/tillsettings.h"
#include "output/defaulttemplates.h"
#include "output/outputlog.h"
#include "output/reportdata.h"
#include "platform/rtl/cp1252.h"
#include "platform/rtl/datetime.h"
#include "ui/tools/kivo_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kivo {

namespace {

// Stand-ins for "@" and "\" inside database text while the placeholders are replaced; Finish puts them back.
constexpr char16_t kDataAt = 0xE000;
constexpr char16_t kDataBackslash = 0xE001;

const QString CRLF = QStringLiteral("\r\n");

// The left joins keep the journal row when there is no address or DEP record; their columns are
// then NULL. The limit leaves one row even if several DEP records match.
const char *const SqlReceiptHeader =
    "SELECT A.UST_NUM, J.*, D.MASCHCODE, D.MASCHCODEOCR, D.SIG_AUSGEFALLEN AS AUSGEFALLEN FROM JOURNAL J LEFT JOIN "
    "ADRESSEN A ON A.REC_ID = J.ADDR_ID LEFT JOIN DEP D ON D.ID = J.REC_ID AND D.QUELLE = 32 WHERE "
    "J.REC_ID=:JOURNAL_ID LIMIT 0,1";

// Reads one payment together with its journal entry. BSUMME changes sign for QUELLE 5, so a stored
// 119.00 arrives as -119.00. BELEGART is NULL for a QUELLE other than 3, 4 or 5. The DEP record is
// matched by the payment's REC_ID, not the journal's as in the receipt header.
const char *const SqlVoucherHeader =
    "SELECT Z.JOURNAL_ID, Z.KASSEN_ID, Z.ZAHLBELEG,Z.DATUM,Z.BETRAG,J.VRENUM,J.RDATUM, "
    "IF(J.QUELLE=5,J.BSUMME*-1,J.BSUMME) AS BSUMME,Z.SKONTO_BETRAG,Z.SKONTO_PROZ,ZA.NAME AS ZAHLART, CASE J.QUELLE  "
    "WHEN 3 THEN 'Rechnung'  WHEN 4 THEN 'Gutschrift'  WHEN 5 THEN 'Einkauf' END AS BELEGART, "
    "Z.GEGEBEN,J.WAEHRUNG,J.KUN_NUM,J.KUN_ANREDE,J.KUN_NAME1,J.KUN_NAME2,J.KUN_NAME3,J.KUN_ABTEILUNG, "
    "J.KUN_STRASSE,J.KUN_LAND,J.KUN_PLZ,J.KUN_ORT,A.UST_NUM,Z.ERSTELLT_NAME, J.BRUTTO_FLAG, D.MASCHCODE, "
    "D.MASCHCODEOCR, D.SIG_AUSGEFALLEN AS AUSGEFALLEN, J.QUELLE, CAST(Z.STORNO AS UNSIGNED) AS STORNO FROM "
    "ZAHLUNGEN Z INNER JOIN JOURNAL J ON J.REC_ID=Z.JOURNAL_ID LEFT JOIN ZAHLUNGSARTEN ZA ON ZA.REC_ID=Z.ZAHLART "
    "LEFT JOIN ADRESSEN A ON A.REC_ID = J.ADDR_ID LEFT JOIN DEP D ON D.ID = Z.REC_ID AND D.QUELLE = J.QUELLE WHERE "
    "Z.JOURNAL_ID=:JOURNAL_ID AND Z.REC_ID=:ZAHL_ID";

// REC_ID settles the order of lines that share the same POSITION, so repeated prints list them
// alike.
const char *const SqlLines =
    "SELECT * FROM JOURNALPOS WHERE TOP_POS_ID=-1 and JOURNAL_ID=:JOURNAL_ID ORDER BY POSITION, REC_ID";

// The outer select takes the newest matching 'E' record, while the two subselects take the start
// times of the oldest. With records 10 and 12, signature and end time come from 12 and the first
// start from 10. With a single record both are the same.
const char *const SqlTSE =
    "SELECT REC_ID, KASSEN_SERNUM, (SELECT BON_START FROM TSE_LOG WHERE JOURNAL_ID=:JOURNAL_ID AND "
    "ZAHLUNG_ID=:ZAHLUNG_ID AND QUELLE=:QUELLE AND TYP_FLAG='E' ORDER BY REC_ID ASC LIMIT 1) AS BON_FIRST_START, "
    "BON_START, BON_ENDE, TSE_ID, (SELECT TSE_TA_START FROM TSE_LOG WHERE JOURNAL_ID=:JOURNAL_ID AND "
    "ZAHLUNG_ID=:ZAHLUNG_ID AND QUELLE=:QUELLE AND TYP_FLAG='E' ORDER BY REC_ID ASC LIMIT 1) AS TSE_FIRST_START, "
    "TSE_TANR, TSE_TA_START, TSE_TA_ENDE, TSE_TA_VORGANGSART, TSE_TA_SIGZ, TSE_TA_SIG, TSE_SIG_ALGO, TSE_SERIAL, "
    "TSE_PUBLIC_KEY, TSE_ZEITFORMAT, TSE_TA_FEHLER, TSE_TA_VORGANGSDATEN FROM TSE_LOG WHERE JOURNAL_ID=:JOURNAL_ID "
    "AND ZAHLUNG_ID=:ZAHLUNG_ID AND QUELLE=:QUELLE AND TYP_FLAG='E' ORDER BY REC_ID DESC LIMIT 1";

// The newest FIRMA row counts. CONCAT_WS skips NULL parts, so a missing name or postcode adds no
// extra blank. The separator for PLZ and ORT is split across two literals, which the compiler
// joins to one quoted blank.
const char *const SqlCompany =
    "SELECT ANREDE, NAME1, NAME2, NAME3, TRIM(CONCAT_WS(' ',NAME1,NAME2,NAME3)) AS NAME, STRASSE, CONCAT_WS(' "
    "',PLZ,ORT) AS ORT, TELEFON1, TELEFON2, MOBILFUNK, FAX, EMAIL, WEBSEITE, STEUERNUMMER, UST_ID, UID, HRANUMMER, "
    "HRBNUMMER, GESCHAEFTSFUEHRER FROM FIRMA ORDER BY REC_ID DESC LIMIT 0,1";

const char *const SqlSerialNumbers =
    "select ASN.SERNUMMER from JOURNALPOS_SERNUM JPS inner JOIN ARTIKEL_SERNUM ASN on ASN.SNUM_ID=JPS.SNUM_ID where "
    "JPS.JOURNAL_ID=:JOURNAL_ID and JPS.JOURNALPOS_ID=:JOURNALPOS_ID and JPS.ARTIKEL_ID=:ARTIKEL_ID";

// Printed both above and below the positions when FPrintDraft is set; it takes precedence over the
// training line.
const QString DraftLine = QStringLiteral("*** ENTWURF !! KEINE RECHNUNG !! ***");
const QString TrainingLine = QStringLiteral("*** TRAINING !! KEINE RECHNUNG !! ***");

// The query comes back unopened: the caller binds its parameters first and then calls Open. The
// caller owns it.
std::unique_ptr<db::Query> openQuery(TKIVOClients &Clients, const char *Sql)
{
    std::unique_ptr<db::Query> q = Clients.GetQuery();
    q->SQL().SetText(QString::fromLatin1(Sql));
    return q;
}

// The comparison is exact, so a lower-case "y", an empty value and NULL text read as empty all
// count as not set.
bool isFlag(const QString &v)
{
    return v == u"Y" || v == u"1";
}

} // namespace

// ---- construction -------------------------------------------------------------------------------------------

TKIVOReceipt::TKIVOReceipt(IKIVOReceiptHost &Host, qint32 JournalID) : FHost(Host), FJournalID(JournalID)
{
    TKIVOClients &c = FHost.Clients();
    FJournalQuery = openQuery(c, SqlReceiptHeader);
    FJournalQuery->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalID);
    FJournalQuery->Open();
    FItemQuery = openQuery(c, SqlLines);
    FItemQuery->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalID);
    FItemQuery->Open();
    // A sale has no payment of its own, so the TSE record is looked up with payment id -1.
    OpenTSE(JournalID, -1, 32);
    OpenCompany();
}

TKIVOReceipt::TKIVOReceipt(IKIVOReceiptHost &Host, qint32 JournalID, qint32 PayId, bool Storno)
    : FHost(Host), FJournalID(JournalID), FPayId(PayId)
{
    Q_UNUSED(Storno);
    TKIVOClients &c = FHost.Clients();
    FJournalQuery = openQuery(c, SqlVoucherHeader);
    FJournalQuery->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalID);
    FJournalQuery->ParamByName(QStringLiteral("ZAHL_ID")).SetAsInteger(PayId);
    FJournalQuery->Open();
    FItemQuery = openQuery(c, SqlLines);
    FItemQuery->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalID);
    FItemQuery->Open();
    // The header query must already be open here, because the source for the TSE lookup is read
    // from its row. Without a row Int gives 0.
    OpenTSE(JournalID, PayId, qint32(Int(*FJournalQuery, "QUELLE")));
    OpenCompany();
}

// Renders during construction, and the result of CreateProtocolReceipt is not kept; what remains
// of a failure is in FTemplateFailed and FLastError. No journal or item query is opened, since the
// protocol text uses neither.
TKIVOReceipt::TKIVOReceipt(IKIVOReceiptHost &Host, const QString &Template, qint32 JournalID)
    : FHost(Host), FJournalID(JournalID)
{
    OpenTSE(JournalID, -1, 99);
    OpenCompany();
    CreateProtocolReceipt(Template);
}

// Creates only an empty journal query without SQL; the item, TSE and company queries are not
// opened here.
TKIVOReceipt::TKIVOReceipt(IKIVOReceiptHost &Host) : FHost(Host)
{
    FJournalQuery = FHost.Clients().GetQuery();
}

TKIVOReceipt::~TKIVOReceipt() = default;

// Replaces the previous TSE query and opens the new one at once. Finding no record is allowed: the
// readers below then give empty text or zero.
void TKIVOReceipt::OpenTSE(qint32 JournalId, qint32 PayId, qint32 Quelle)
{
    FTSEQuery = openQuery(FHost.Clients(), SqlTSE);
    FTSEQuery->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(JournalId);
    FTSEQuery->ParamByName(QStringLiteral("ZAHLUNG_ID")).SetAsInteger(PayId);
    FTSEQuery->ParamByName(QStringLiteral("QUELLE")).SetAsInteger(Quelle);
    FTSEQuery->Open();
}

void TKIVOReceipt::OpenCompany()
{
    FFirmaQuery = openQuery(FHost.Clients(), SqlCompany);
    FFirmaQuery->Open();
}

// ---- values ---------------------------------------------------------------------------------------------------

QString TKIVOReceipt::Data(const QString &Value)
{
    // Hides "@" and "\" in database text from the later replacements. An article named "Set @OCR@"
    // therefore prints literally instead of pulling in the OCR text.
    QString s = Value;
    s.replace(u'@', QChar(kDataAt));
    s.replace(u'\\', QChar(kDataBackslash));
    return s;
}

// Empty text when the query has no row; otherwise the value is already masked by Data, so it may
// go straight into a template.
QString TKIVOReceipt::Str(db::Query &Q, const char *Name) const
{
    if (Q.RecordCount() == 0)
        return QString();
    return Data(Q.FieldByName(QLatin1String(Name)).AsString());
}

// A missing row and a NULL field both give 0, so amounts can be calculated without further checks.
double TKIVOReceipt::Flt(db::Query &Q, const char *Name) const
{
    if (Q.RecordCount() == 0)
        return 0;
    const db::Field &f = Q.FieldByName(QLatin1String(Name));
    return f.IsNull() ? 0 : f.AsFloat();
}

qint64 TKIVOReceipt::Int(db::Query &Q, const char *Name) const
{
    if (Q.RecordCount() == 0)
        return 0;
    const db::Field &f = Q.FieldByName(QLatin1String(Name));
    return f.IsNull() ? 0 : f.AsLargeInt();
}

// A missing row or NULL gives an invalid QDateTime, which DateText and TimeText turn into the zero
// date.
QDateTime TKIVOReceipt::Dt(db::Query &Q, const char *Name) const
{
    if (Q.RecordCount() == 0)
        return QDateTime();
    const db::Field &f = Q.FieldByName(QLatin1String(Name));
    return f.IsNull() ? QDateTime() : f.AsDateTime();
}

// A missing date prints as the zero date, 30.12.1899 00:00.
QString TKIVOReceipt::DateText(const QDateTime &D)
{
    return rtl::FormatDateTime(QStringLiteral("dd.mm.yyyy"), D.isValid() ? rtl::QDateTimeToDateTime(D) : 0.0);
}

// A missing time prints as 00:00. In these format strings "nn" means minutes, as "mm" stands for
// the month.
QString TKIVOReceipt::TimeText(const QDateTime &D)
{
    return rtl::FormatDateTime(QStringLiteral("hh:nn"), D.isValid() ? rtl::QDateTimeToDateTime(D) : 0.0);
}

// The index is a TTemplateMemo value cast to int and is not checked against the size of Memos
// here.
QString TKIVOReceipt::Memo(int Index) const
{
    return FHost.Settings().Controls.Memos[size_t(Index)];
}

QString TKIVOReceipt::DefaultMemo(const char *Name)
{
    return DefaultTemplateText(QString::fromLatin1(Name));
}

// ---- shared steps -------------------------------------------------------------------------------------------

QString TKIVOReceipt::Guarded(const QString &Template, const Args &A, const QString &Message, bool &Failed,
                              bool Translate)
{
    // Formats a template and catches only EConvertError, for instance when a placeholder does not
    // fit its argument. The result is then empty. Failed is set but never cleared here, so a
    // caller that reuses its flag must reset it first.
    try {
        return rtl::Format(Template, A);
    } catch (const rtl::EConvertError &e) {
        Failed = true;
        // Stays set until the next Create call clears it, so one bad line makes the whole receipt
        // report failure although the remaining parts are still rendered.
        FTemplateFailed = true;
        const QString text = Translate ? TranslateText(QStringLiteral("CHANGEME"), Message) + CRLF + CRLF +
                                             QStringLiteral("Meldung :") + CRLF + e.message()
                                       : Message + e.message();
        FLastError = text;
        qCWarning(lcOutput).noquote() << text;
        if (IKIVOTaskDialog *d = FHost.Dialog())
            d->Error(text);
        return QString();
    }
}

// These lines come first in the argument list of the head, foot, receipt and voucher templates, so
// a given index means the same line in each. Adding a line to the range shifts the indexes of the
// arguments that follow.
TKIVOReceipt::Args TKIVOReceipt::HeadArgs() const
{
    Args a;
    const TTillSettings &s = FHost.Settings();
    // The lines are not passed through Data here, so placeholders the user wrote in them are still
    // replaced later.
    for (int i = rlHeader1; i <= rlUser5; ++i)
        a << s.GetReceiptLine(TReceiptLines(i));
    return a;
}

// Reads the width of the article name from the line template itself. Argument 2 is BEZEICHNUNG, so
// "%2:-30s" gives 30. The result is held between 20 and 80: "%2:-12s" gives 20 and "%2:-100s"
// gives 80. Without such a placeholder, or with something like "30.30" that is no whole number, it
// is 20.
int TKIVOReceipt::GetNameWidth(double Quantity) const
{
    // Upper case lets the search for the closing "S" find both "s" and "S".
    const QString t =
        Memo(int(Quantity == 1.0 ? TTemplateMemo::memoItemQty1 : TTemplateMemo::memoItemQtyNot1)).toUpper();
    const qsizetype at = t.indexOf(QStringLiteral("%2:-"));
    if (at < 0)
        return 20;
    const qsizetype from = at + 4;
    const qsizetype to = t.indexOf(u'S', from);
    bool ok = false;
    const int n = (to < 0 ? t.mid(from) : t.mid(from, to - from)).toInt(&ok);
    if (!ok)
        return 20;
    return qBound(20, n, 80);
}

// Line total including tax for the item row the query now stands on. Price 2.50 times 3 less 10
// percent is 6.75. With Gross set that is the result; otherwise the tax is added, so at 19 percent
// 6.75 becomes 8.0325 and is rounded to 8.03.
double TKIVOReceipt::GetPositionTotal(bool Gross)
{
    db::Query &q = *FItemQuery;
    double total = Flt(q, "EPREIS") * Flt(q, "MENGE");
    const double rabatt = Flt(q, "RABATT");
    if (rabatt != 0)
        total = total - total * rabatt / 100;
    // The net amount is rounded before tax is added, so the tax is worked out on whole cents.
    total = tools::RoundDecimals(total, 2);
    if (Gross)
        return total;
    const double rate = FHost.VatRate(qint32(Int(q, "STEUER_CODE")));
    return tools::RoundDecimals(total * (rate + 100) / 100, 2);
}

// Lists the serial numbers of the item row that FItemQuery stands on, so it may only be called
// inside the loop over the items.
QString TKIVOReceipt::GetSerialNumberLines()
{
    std::unique_ptr<db::Query> q = openQuery(FHost.Clients(), SqlSerialNumbers);
    q->ParamByName(QStringLiteral("JOURNAL_ID")).SetAsInteger(FJournalID);
    q->ParamByName(QStringLiteral("JOURNALPOS_ID")).SetAsInteger(Int(*FItemQuery, "REC_ID"));
    q->ParamByName(QStringLiteral("ARTIKEL_ID")).SetAsInteger(Int(*FItemQuery, "ARTIKEL_ID"));
    q->Open();
    QString out;
    const QString tmpl = Memo(int(TTemplateMemo::memoSerialNumber));
    // Not guarded: an error in this template ends the rendering.
    for (q->First(); !q->Eof(); q->Next())
        out += CRLF + rtl::Format(tmpl, {Str(*q, "SERNUMMER")});
    return out;
}

// Walks the item query from the first row and builds one block per item. As a side effect it adds
// the discounts to FDiscount, so it has to run before the receipt arguments are collected.
QString TKIVOReceipt::CreatePositions(bool Gross)
{
    db::Query &q = *FItemQuery;
    QString out;
    const int count = q.RecordCount();
    for (q.First(); !q.Eof(); q.Next()) {
        const double menge = Flt(q, "MENGE");
        // The name is cut to this width because the width in a format placeholder only pads: a
        // longer name would push the columns after it to the right.
        const int n = GetNameWidth(menge);
        const bool one = menge == 1.0;
        const QString tmpl = Memo(int(one ? TTemplateMemo::memoItemQty1 : TTemplateMemo::memoItemQtyNot1));
        const qint32 code = qint32(Int(q, "STEUER_CODE"));
        // Templates address these values by position, starting at 0, so their order is fixed: a
        // new value belongs at the end.
        const Args a = {Str(q, "ARTNUM"),
                        Str(q, "MATCHCODE"),
                        Str(q, "BEZEICHNUNG").left(n),
                        menge,
                        Flt(q, "EPREIS"),
                        Flt(q, "GPREIS"),
                        int(code),
                        FHost.VatRate(code),
                        Flt(q, "RABATT"),
                        Flt(q, "G_RABATT_BETRAG"),
                        GetPositionTotal(Gross),
                        Str(q, "BARCODE")};
        // Added up even when the line's template fails, so the discount sum does not depend on the
        // layout.
        FDiscount += Flt(q, "G_RABATT_BETRAG");
        bool failed = false;
        out +=
            Guarded(tmpl, a,
                    one ? QStringLiteral("Fehler bei der Zuordnung des Bon-Layouts \r\nBitte Formateinstellungen (3) "
                                         "prüfen")
                        : QStringLiteral("Fehler bei der Zuordnung des Bon-Layouts \r\nBitte Formateinstellungen (2) "
                                         "prüfen"),
                    failed);
        if (isFlag(q.FieldByName(QStringLiteral("SN_FLAG")).AsString()))
            out += GetSerialNumberLines();
        // Line breaks stand between items only; the last one gets none, as the callers add their
        // own where needed.
        if (q.RecNo() < count)
            out += CRLF;
    }
    return out;
}

void TKIVOReceipt::CreateHeadAndFeet()
{
    const Args a = HeadArgs();
    bool failed = false;
    const QString head = Guarded(
        Memo(int(TTemplateMemo::memoProtocolHead)), a,
        QStringLiteral("Fehler bei der Zuordnung des Bon-Layouts Kopf \r\nBitte Formateinstellungen (1) prüfen"),
        failed);
    // A failed template leaves the earlier head in place instead of overwriting it with empty
    // text; the foot is handled the same way.
    if (!failed)
        FReceiptHead = head;
    // Guarded only ever sets the flag, so without this reset a broken head would also discard a
    // good foot.
    failed = false;
    const QString feet =
        Guarded(Memo(int(TTemplateMemo::memoProtocolFeet)), a,
                QStringLiteral("Fehler bei der Zuordnung des Bon-Layouts Fuss\r\nBitte Formateinstellungen (1) prüfen"),
                failed);
    if (!failed)
        FReceiptFeet = feet;
}

// Breaks purely by character count, not at blanks: 85 characters at width 40 give lines of 40, 40
// and 5. There is no break after the last line, and empty text stays empty. Width must be above
// zero, since the loop advances by it.
QString TKIVOReceipt::WrapText(const QString &Text, int Width)
{
    QString out;
    for (qsizetype i = 0; i < Text.size(); i += Width) {
        if (i > 0)
            out += CRLF;
        out += Text.mid(i, Width);
    }
    return out;
}

void TKIVOReceipt::CreateOCRString(const QString &Code)
{
    FReceiptOCRString = WrapText(Code, 40);
}

// Turns the two currency signs into their three-letter codes; other values pass through unchanged,
// including empty text.
QString TKIVOReceipt::CurrencyText(const QString &Waehrung)
{
    if (Waehrung == u"€")
        return QStringLiteral("EUR");
    if (Waehrung == u"DM")
        return QStringLiteral("DEM");
    return Waehrung;
}

// Codes not listed print as "BAR", and so does the 0 that Int gives for a missing value.
// FChangePayCaption switches only the captions of -6 and 5.
QString TKIVOReceipt::PaymentCaption(qint32 ZahlArt) const
{
    switch (ZahlArt) {
    case -6:
        return FChangePayCaption ? QStringLiteral("VISA") : QStringLiteral("KREDITKARTE");
    case 5:
        return FChangePayCaption ? QStringLiteral("MASTERCARD") : QStringLiteral("SCHECK");
    case 6:
    case 66: // the external card terminal
        return QStringLiteral("EC-KARTE");
    default:
        return QStringLiteral("BAR");
    }
}

// Swaps the code placeholders for the driver's control strings. The umlauts are replaced in
// everything inserted so far, article and customer names included, as Data masks only "@" and "\".
// TSE and company values come in after this step and are not touched by it.
void TKIVOReceipt::ReplacePrinterCodes(QString &Text) const
{
    const TPrinterDriver &d = FHost.PrintDriver();
    const std::pair<const char16_t *, const QString *> map[] = {
        {u"@INIT@", &d.INIT},
        {u"@SCHUBLADE_AUF@", &d.SCHUBLADE_AUF},
        {u"@BREIT_EIN@", &d.BREIT_EIN},
        {u"@BREIT_AUS@", &d.BREIT_AUS},
        {u"@UNTER_EIN@", &d.UNTER_EIN},
        {u"@UNTER_AUS@", &d.UNTER_AUS},
        {u"@ROT_EIN@", &d.ROT_EIN},
        {u"@ROT_AUS@", &d.ROT_AUS},
        {u"@HTAB@", &d.HTAB},
        {u"@RLFEED@", &d.RLFEED},
        {u"@ABSCHNEIDEN@", &d.ABSCHNEIDEN},
        {u"Ä", &d.UML_G_AE},
        {u"ä", &d.UML_K_AE},
        {u"Ö", &d.UML_G_OE},
        {u"ö", &d.UML_K_OE},
        {u"Ü", &d.UML_G_UE},
        {u"ü", &d.UML_K_UE},
        {u"ß", &d.UML_SS},
        {u"@UMKEHRDRUCK_EIN@", &d.UMKEHRDRUCK_EIN},
        {u"@UMKEHRDRUCK_AUS@", &d.UMKEHRDRUCK_AUS},
    };
    for (const auto &[from, to] : map)
        Text.replace(QString::fromUtf16(from), *to);
}

// The preview counterpart of ReplacePrinterCodes: the code placeholders vanish, while umlauts stay
// as readable letters.
void TKIVOReceipt::RemovePrinterCodes(QString &Text)
{
    for (const char *p :
         {"@INIT@", "@SCHUBLADE_AUF@", "@BREIT_EIN@", "@BREIT_AUS@", "@UNTER_EIN@", "@UNTER_AUS@", "@ROT_EIN@",
          "@ROT_AUS@", "@HTAB@", "@RLFEED@", "@ABSCHNEIDEN@", "@UMKEHRDRUCK_EIN@", "@UMKEHRDRUCK_AUS@"})
        Text.remove(QLatin1String(p));
}

void TKIVOReceipt::ReplaceTSEFields(QString &Text)
{
    db::Query &q = *FTSEQuery;
    const bool row = q.RecordCount() > 0;
    // Unix seconds of the TSE print as UTC; without them the till's own local times.
    auto tseTime = [&](qint64 Unix, const char *Local) {
        rtl::TDateTime t = 0;
        // Zero and negative values count as no TSE time. If the local time is missing too, t stays
        // 0 and the zero date is printed.
        if (Unix >= 1)
            t = rtl::UnixToDateTime(Unix);
        else if (const QDateTime d = Dt(q, Local); d.isValid())
            t = rtl::QDateTimeToDateTime(d);
        return rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss:zzz"), t);
    };
    const qint64 start = Int(q, "TSE_TA_START");
    auto counter = [&](const char *Name) {
        // Keeps "no record" apart from "failed": without a row the field is empty, while a
        // negative stored number prints as an error mark.
        if (!row)
            return QString();
        const qint64 v = Int(q, Name);
        return v < 0 ? QStringLiteral("- Fehler -") : QString::number(v);
    };
    // The signature and the key are kept as hexadecimal text; printed in Base64 they are the raw bytes.
    auto base64 = [&](const char *Name) {
        // Read without Str because the value is converted before printing, and neither hexadecimal
        // nor Base64 text contains "@" or "\".
        const QString hex = q.RecordCount() ? q.FieldByName(QLatin1String(Name)).AsString() : QString();
        return WrapText(HexTextToBase64(hex), 40);
    };
    const std::pair<const char *, QString> map[] = {
        {"@TSE_ERSTE_START_ZEIT@", tseTime(start >= 1 ? Int(q, "TSE_FIRST_START") : 0, "BON_FIRST_START")},
        {"@TSE_START_ZEIT@", tseTime(start, "BON_START")},
        {"@TSE_END_ZEIT@", tseTime(Int(q, "TSE_TA_ENDE"), "BON_ENDE")},
        {"@TSE_TRANSAKTIONSNUMMER@", counter("TSE_TANR")},
        {"@TSE_SIGNATURZAEHLER@", counter("TSE_TA_SIGZ")},
        {"@TSE_SIGNATUR@", WrapText(Str(q, "TSE_TA_SIG"), 40)},
        {"@TSE_SIGNATUR_BASE64@", base64("TSE_TA_SIG")},
        {"@TSE_PUBLICKEY@", WrapText(Str(q, "TSE_PUBLIC_KEY"), 40)},
        {"@TSE_SERIENNUMMER@", WrapText(Str(q, "TSE_SERIAL"), 40)},
        {"@TSE_PUBLICKEY_BASE64@", base64("TSE_PUBLIC_KEY")},
        {"@TSE_FEHLER@", Str(q, "TSE_TA_FEHLER")},
        {"@TSE_SIGNATUR_ALGORITHMUS@", Str(q, "TSE_SIG_ALGO")},
        {"@TSE_ZEITFORMAT@", Str(q, "TSE_ZEITFORMAT")},
        {"@TSE_KASSE_CLIENT@", Str(q, "KASSEN_SERNUM")},
        {"@TSE_KASSEN_SERIENNUMMER@", Data(FHost.Settings().TSEKKasseSeriennummer())},
    };
    for (const auto &[from, to] : map)
        Text.replace(QLatin1String(from), to);
}

// The company block where a text (the default head's second line among them) asks for it; its fields are
// filled later by ReplaceCompanyFields.
void TKIVOReceipt::ReplaceCompanyBlock(QString &Text) const
{
    Text.replace(QStringLiteral("@FIRMA@"), Memo(int(TTemplateMemo::memoFirma)));
}

// The closing "@" belongs to each key, so "@FIRMA_NAME@" does not match inside "@FIRMA_NAME1@" and
// the order of the entries is free. Without a company row the placeholders become empty.
void TKIVOReceipt::ReplaceCompanyFields(QString &Text)
{
    db::Query &q = *FFirmaQuery;
    const std::pair<const char *, const char *> map[] = {
        {"@FIRMA_ANREDE@", "ANREDE"},
        {"@FIRMA_NAME1@", "NAME1"},
        {"@FIRMA_NAME2@", "NAME2"},
        {"@FIRMA_NAME3@", "NAME3"},
        {"@FIRMA_NAME@", "NAME"},
        {"@FIRMA_STRASSE@", "STRASSE"},
        {"@FIRMA_ORT@", "ORT"},
        {"@FIRMA_TELEFON1@", "TELEFON1"},
        {"@FIRMA_TELEFON2@", "TELEFON2"},
        {"@FIRMA_MOBILFUNK@", "MOBILFUNK"},
        {"@FIRMA_FAX@", "FAX"},
        {"@FIRMA_EMAIL@", "EMAIL"},
        {"@FIRMA_WEBSEITE@", "WEBSEITE"},
        {"@FIRMA_STEUERNUMMER@", "STEUERNUMMER"},
        {"@FIRMA_UST_ID@", "UST_ID"},
        {"@FIRMA_UID@", "UID"},
        {"@FIRMA_HRANUMMER@", "HRANUMMER"},
        {"@FIRMA_HRBNUMMER@", "HRBNUMMER"},
        {"@FIRMA_GESCHAEFTSFUEHRER@", "GESCHAEFTSFUEHRER"},
    };
    for (const auto &[from, column] : map)
        Text.replace(QLatin1String(from), Str(q, column));
}

// Prefix "BON_" and till number "3" give TMP/BON_3.TMP below the public directory. There is one
// file per prefix and till, so each new receipt takes the place of the last one.
QString TKIVOReceipt::ReceiptFile(const QString &PublicDirectory, const QString &Prefix, const QString &TillNumber)
{
    return QDir(PublicDirectory).filePath(QStringLiteral("TMP/") + Prefix + TillNumber + QStringLiteral(".TMP"));
}

// Sets FFileName, which WriteFile relies on, and must therefore run first. Trouble with the old
// file is only logged here; whether the receipt reaches the disk is decided by WriteFile.
bool TKIVOReceipt::PrepareFile(const QString &Prefix)
{
    FFileName = ReceiptFile(FHost.Clients().PublicDirectory(), Prefix, FHost.Settings().CashRegisterNumber);
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    // Each receipt is written afresh: an older file never stands in for one that could not be written.
    if (QFileInfo::exists(FFileName) && !QFile::remove(FFileName)) {
        QFile old(FFileName);
        if (!old.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qCWarning(lcOutput) << "old receipt file can be neither removed nor emptied:" << FFileName;
    }
    return true;
}

// WarningText must contain one %s, which receives the file name after translation.
bool TKIVOReceipt::WriteFile(const QString &Text, const QString &WarningText)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader never sees
    // half a receipt under the final name.
    QSaveFile f(FFileName);
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok) {
        const QByteArray bytes = rtl::Cp1252Encode(Text);
        ok = f.write(bytes) == bytes.size();
        // The commit stands on the left so that it runs even after a short write, while the
        // earlier failure is still carried into ok.
        ok = f.commit() && ok;
    }
    if (ok)
        return true;
    f.cancelWriting();
    // After a failure no old content may remain under the name; if the file cannot be deleted, it
    // is at least emptied.
    if (QFileInfo(FFileName).isFile() && !QFile::remove(FFileName)) {
        QFile rest(FFileName);
        if (rest.open(QIODevice::WriteOnly | QIODevice::Truncate))
            rest.close();
    }
    FLastError = rtl::Format(TranslateText(QStringLiteral("CHANGEME"), WarningText), {FFileName});
    qCWarning(lcOutput).noquote() << FLastError;
    if (IKIVOTaskDialog *d = FHost.Dialog())
        d->Warning(FLastError);
    return false;
}

// Undoes the masking done by Data. For the printer file a backslash from the database is doubled,
// so "A\B" becomes "A\\B"; the preview shows it single. Backslashes from templates and driver
// codes were never masked and stay as they are.
QString TKIVOReceipt::Finish(const QString &Text, bool Preview) const
{
    QString s = Text;
    s.replace(QChar(kDataAt), u'@');
    s.replace(QChar(kDataBackslash), Preview ? QStringLiteral("\\") : QStringLiteral("\\\\"));
    return s;
}

// ---- sale and cancelling receipt ------------------------------------------------------------------------------

bool TKIVOReceipt::CreateReceipt(bool Preview)
{
    // Builds the sale or cancelling receipt for the journal row. The preview leaves its result in
    // FReceiptString and touches no file.
    db::Query &j = *FJournalQuery;
    FTraining = false;
    FTemplateFailed = false;
    FLastError.clear();
    const QString currency = CurrencyText(Str(j, "WAEHRUNG"));
    const QString caption = PaymentCaption(qint32(Int(j, "ZAHLART")));
    const bool gross = isFlag(Str(j, "BRUTTO_FLAG"));
    const qint64 stadium = Int(j, "STADIUM");
    if (!Preview)
        PrepareFile(QStringLiteral("BON_"));

    QString positions;
    // A draft wins over training: FTraining then stays false, so the closing line further down
    // matches the opening one.
    if (FPrintDraft) {
        positions = DraftLine + CRLF + CreatePositions(gross);
    } else if (stadium == stTraining) {
        FTraining = true;
        positions = TrainingLine + CRLF + CreatePositions(gross);
    } else {
        positions = CreatePositions(gross);
    }

    const bool cancelling = stadium == stStornobeleg;
    const QDateTime rdatum = Dt(j, "RDATUM");
    const double bsumme = Flt(j, "BSUMME");
    // The order of the arguments from here on is the contract with the receipt templates, which
    // address them by index.
    Args a = HeadArgs();
    a << Str(j, "VRENUM") << DateText(rdatum) << currency << bsumme << Flt(j, "MWST_1") << Flt(j, "MSUMME_1")
      << Flt(j, "MWST_2") << Flt(j, "MSUMME_2") << Flt(j, "GEGEBEN") << Flt(j, "GEGEBEN") - bsumme;
    for (const char *c : {"KUN_NUM", "KUN_ANREDE", "KUN_NAME1", "KUN_NAME2", "KUN_NAME3", "KUN_ABTEILUNG",
                          "KUN_STRASSE", "KUN_LAND", "KUN_PLZ", "KUN_ORT"})
        a << Str(j, c);
    // A cancelling receipt names the user stored in the journal, other receipts the user now
    // logged in. FDiscount is complete at this point because the positions were built above.
    a << TimeText(rdatum) << (cancelling ? Str(j, "GEAEND_NAME") : Data(FHost.Clients().Settings.ActiveUserName))
      << FDiscount << caption << Flt(j, "MWST_3") << Flt(j, "MSUMME_3") << Flt(j, "NSUMME") << Flt(j, "MSUMME")
      << Flt(j, "AT_MWST") << Flt(j, "ATMSUMME") << Flt(j, "ATSUMME") << Str(j, "KASSEN_ID") << Str(j, "UST_NUM");

    bool failed = false;
    QString text = Guarded(
        Memo(int(cancelling ? TTemplateMemo::memoCancelReceipt : TTemplateMemo::memoReceipt)), a,
        QStringLiteral("Fehler bei der Zuordnung des Bon-Layouts \r\nBitte Formateinstellungen (1) prüfen"), failed);

    const QString customer = CustomerLines(j);
    if (Int(j, "ADDR_ID") >= 1) {
        text.replace(QStringLiteral("@KUNDE@"), customer);
    } else {
        // Amounts are compared in whole cents to avoid floating-point noise. With a limit of 250,
        // a sale of 250.00 prints no blank customer form, while 250.01 does, as 25001 is greater
        // than 25000.
        const qint64 threshold = qRound64(FHost.Settings().Controls.edPrintCustomerAtSumOf * 100);
        text.replace(QStringLiteral("@KUNDE@"), qRound64(bsumme * 100) > threshold ? BlankCustomerForm() : QString());
    }

    if (FPrintDraft)
        positions += CRLF + DraftLine + CRLF;
    else if (FTraining)
        positions += CRLF + TrainingLine + CRLF;
    // Inserted only after the template was formatted, so a percent sign in an article name is not
    // taken for a format placeholder.
    text.replace(QStringLiteral("@POSITIONEN@"), positions);

    // Brings the alternative spellings to the names that ReplacePrinterCodes and
    // RemovePrinterCodes know, so it must happen before CompleteReceipt.
    const std::pair<const char *, const char *> aliases[] = {
        {"@DINIT@", "@INIT@"},         {"@BREIT_ON@", "@BREIT_EIN@"},  {"@BREIT_OFF@", "@BREIT_AUS@"},
        {"@UNTER_ON@", "@UNTER_EIN@"}, {"@UNTER_OFF@", "@UNTER_AUS@"}, {"@ROT_ON@", "@ROT_EIN@"},
        {"@ROT_OFF@", "@ROT_AUS@"}};
    for (const auto &[from, to] : aliases)
        text.replace(QLatin1String(from), QLatin1String(to));

    return CompleteReceipt(text, Str(j, "MASCHCODEOCR"), Preview);
}

// ---- payment voucher -------------------------------------------------------------------------------------------

bool TKIVOReceipt::CreateVoucher(bool Preview)
{
    db::Query &j = *FJournalQuery;
    FTemplateFailed = false;
    FLastError.clear();
    QString tmpl = Memo(int(TTemplateMemo::memeoVoucherReceipt));
    // Only the voucher falls back to a built-in template when its memo is empty.
    if (tmpl.isEmpty())
        tmpl = DefaultMemo("BON_ZAHLBELEG_TEMPLATE");
    const QString currency = CurrencyText(Str(j, "WAEHRUNG"));
    if (!Preview)
        PrepareFile(QStringLiteral("BON_"));
    QString positions = CreatePositions(isFlag(Str(j, "BRUTTO_FLAG")));

    const double gegeben = Flt(j, "GEGEBEN");
    const double betrag = Flt(j, "BETRAG");
    const bool storno = Int(j, "STORNO") == 2;
    double change;
    if (storno) {
        // For a cancelled payment the amount takes the sign of the money given before it is
        // subtracted. Given -20 and amount 15 yield -20 + 15 = -5, and so do -20 and -15. If
        // either is zero, the amount is used as it stands.
        const double sign = (gegeben != 0 && betrag != 0 && (gegeben < 0) != (betrag < 0)) ? -1 : 1;
        change = gegeben - sign * betrag;
    } else {
        // Otherwise the size of the amount counts: given 20 and amount -15 leave 5.
        change = gegeben - qAbs(betrag);
    }
    const QDateTime datum = Dt(j, "DATUM");
    const QDateTime rdatum = Dt(j, "RDATUM");
    // Starts with the same header lines as the receipt, but the values after them follow the
    // voucher's own order, so the two templates cannot be swapped.
    Args a = HeadArgs();
    a << int(Int(j, "KASSEN_ID")) << Str(j, "ZAHLBELEG") << DateText(datum) << TimeText(datum) << Str(j, "VRENUM")
      << DateText(rdatum) << TimeText(rdatum) << Str(j, "BELEGART") << Str(j, "ZAHLART") << Str(j, "ERSTELLT_NAME")
      << betrag << Flt(j, "SKONTO_BETRAG") << Flt(j, "SKONTO_PROZ") << Flt(j, "BSUMME") << gegeben << change
      << currency;
    for (const char *c : {"KUN_NUM", "KUN_ANREDE", "KUN_NAME1", "KUN_NAME2", "KUN_NAME3", "KUN_ABTEILUNG",
                          "KUN_STRASSE", "KUN_LAND", "KUN_PLZ", "KUN_ORT", "UST_NUM"})
        a << Str(j, c);
    bool failed = false;
    QString text =
        Guarded(tmpl, a,
                QStringLiteral("Fehler bei der Zuordnung des Zahlbon-Layouts \r\nBitte Formateinstellungen (1) prüfen"),
                failed);

    const QString customer = CustomerLines(j);
    text.replace(QStringLiteral("@KUNDE@"), customer);
    if (storno)
        positions += CRLF +
                     (betrag < 0 ? QStringLiteral("*** Zahlungsstornobeleg ***")
                                 : QStringLiteral("*** Zahlung wurde storniert ***")) +
                     CRLF;
    text.replace(QStringLiteral("@POSITIONEN@"), positions);

    return CompleteReceipt(text, Str(j, "MASCHCODEOCR"), Preview);
}

// ---- shared steps of receipts and vouchers ---------------------------------------------------------------------

QString TKIVOReceipt::CustomerLines(db::Query &j)
{
    // Works for both header queries, since each supplies the KUN_ columns and UST_NUM. The
    // customer template has its own numbering from 0, without the header lines in front.
    Args ca;
    for (const char *c : {"KUN_NUM", "KUN_ANREDE", "KUN_NAME1", "KUN_NAME2", "KUN_NAME3", "KUN_ABTEILUNG",
                          "KUN_STRASSE", "KUN_LAND", "KUN_PLZ", "KUN_ORT", "UST_NUM"})
        ca << Str(j, c);
    bool failed = false;
    return Guarded(Memo(int(TTemplateMemo::memoReceiptCustomer)), ca,
                   QStringLiteral("Fehler bei der Zuordnung des Bon-Layouts \r\nBitte Formateinstellungen der "
                                  "Kundenzeilen (1) prüfen"),
                   failed);
}

// Shared last stage; it changes the caller's text in place. Blocks are inserted before the single
// fields because they contain placeholders themselves: @TSE@ brings in the TSE memo, whose fields
// ReplaceTSEFields fills afterwards.
bool TKIVOReceipt::CompleteReceipt(QString &text, const QString &OcrCode, bool Preview)
{
    CreateHeadAndFeet();
    text.replace(QStringLiteral("@KOPF@"), FReceiptHead);
    text.replace(QStringLiteral("@FUSS@"), FReceiptFeet);
    CreateOCRString(OcrCode);
    text.replace(QStringLiteral("@OCR@"), FReceiptOCRString);
    text.replace(QStringLiteral("@TSE@"), Memo(int(TTemplateMemo::memoTSE)));
    ReplaceCompanyBlock(text);
    // The preview ends here with plain text in FReceiptString. It fails only through a template
    // error, as nothing is written.
    if (Preview) {
        RemovePrinterCodes(text);
        ReplaceTSEFields(text);
        ReplaceCompanyFields(text);
        FReceiptString = Finish(text, true);
        return !FTemplateFailed;
    }
    ReplacePrinterCodes(text);
    ReplaceTSEFields(text);
    ReplaceCompanyFields(text);
    // The file is written even after a template error, so what could be rendered is there, but the
    // result is still false.
    return WriteFile(Finish(text, false), QStringLiteral("Fehler beim schreiben der Datei für den Bon-Druck\r\n%s")) &&
           !FTemplateFailed;
}

// ---- protocol -------------------------------------------------------------------------------------------------

bool TKIVOReceipt::CreateProtocolReceipt(const QString &Template)
{
    // Writes to a file in every case; there is no preview. The template is not passed through
    // Format, so percent signs in it stay literal and numbered arguments are not filled in.
    FTemplateFailed = false;
    FLastError.clear();
    PrepareFile(QStringLiteral("PROTO_"));
    CreateHeadAndFeet();
    QString text = Template;
    text.replace(QStringLiteral("@KOPF@"), FReceiptHead);
    text.replace(QStringLiteral("@FUSS@"), FReceiptFeet);
    text.replace(QStringLiteral("@TSE@"), Memo(int(TTemplateMemo::memoTSE)));
    // A second name for the company block; like @FIRMA@ it must be expanded before
    // ReplaceCompanyFields fills the fields inside it.
    text.replace(QStringLiteral("@TFIRMA@"), Memo(int(TTemplateMemo::memoFirma)));
    ReplaceCompanyBlock(text);
    ReplacePrinterCodes(text);
    ReplaceTSEFields(text);
    ReplaceCompanyFields(text);
    return WriteFile(Finish(text, false), QStringLiteral("Fehler beim schreiben der Datei für den Bon-Druck\r\n%s")) &&
           !FTemplateFailed;
}

} // namespace kivo
