// TKIVOReceipt::CreateFinishReceipt: the Z closing protocol of one KASSE_ABSCHLUSS row and its sum rows, grouped
// by their QUELLE into ten sections, written to "PROTO_" + till number + ".TMP".
#include "output/kivoreceipt.h"

#include "core/tillsettings.h"

namespace kivo {

namespace {

const char *const SqlClosing =
    "SELECT KASSEN_ID,LFD_NUMMER, DATUM, ERSTELLT_NAME FROM KASSE_ABSCHLUSS WHERE REC_ID=:REC_ID";

const char *const SqlSums =
    "SELECT ZAHLART_TEXT,ZAEHLER,BELEG_VON,BELEG_BIS,DATUM_VON,DATUM_BIS, MWST_0,NSUMME_0,MSUMME_0,BSUMME_0, "
    "MWST_1,NSUMME_1,MSUMME_1,BSUMME_1, MWST_2,NSUMME_2,MSUMME_2,BSUMME_2, MWST_3,NSUMME_3,MSUMME_3,BSUMME_3, "
    "NSUMME,MSUMME,BSUMME, AT_MWST,ATSUMME,ATMSUMME,WAEHRUNG, CASE SUB_QUELLE   WHEN 0 THEN 'Kasse'   WHEN 3 THEN "
    "'Verkauf'   WHEN 4 THEN 'Gutschrift'   WHEN 5 THEN 'Einkauf' END AS QUELLE_STR, "
    "IF(ZAHLSUMME=0,BSUMME,ZAHLSUMME) AS ZAHLSUMME FROM KASSE_ABSCHLUSS_POS WHERE QUELLE=:QUELLE AND "
    "ABSCHLUSS_ID=:ABSCHLUSS_ID";

const char *const SqlGroups =
    "SELECT ZAHLART_TEXT,ZAEHLER,BELEG_VON,BELEG_BIS,DATUM_VON,DATUM_BIS, WARENGRUPPE,WARENGRUPPE_TEXT, "
    "NSUMME,BSUMME, CASE SUB_QUELLE   WHEN 0 THEN 'Kasse'   WHEN 3 THEN 'Verkauf'   WHEN 4 THEN 'Gutschrift'   "
    "WHEN 5 THEN 'Einkauf' END AS QUELLE_STR FROM KASSE_ABSCHLUSS_POS WHERE QUELLE=:QUELLE AND "
    "ABSCHLUSS_ID=:ABSCHLUSS_ID";

const char *const SqlCashiers =
    "SELECT ZAEHLER,BELEG_VON,BELEG_BIS,DATUM_VON,DATUM_BIS, MA_ID,MA_TEXT, NSUMME,BSUMME, CASE SUB_QUELLE   WHEN "
    "0 THEN 'Kasse'   WHEN 3 THEN 'Verkauf'   WHEN 4 THEN 'Gutschrift'   WHEN 5 THEN 'Einkauf' END AS QUELLE_STR "
    "FROM KASSE_ABSCHLUSS_POS WHERE QUELLE=:QUELLE AND ABSCHLUSS_ID=:ABSCHLUSS_ID";

const char *const SqlManual =
    "SELECT DATUM_VON,DATUM_BIS, BSUMME FROM KASSE_ABSCHLUSS_POS WHERE QUELLE=:QUELLE AND ABSCHLUSS_ID=:ABSCHLUSS_ID";

const char *const SqlCashCounts = "SELECT DATUM_VON, MA_ID,MA_TEXT, NSUMME,BSUMME FROM KASSE_ABSCHLUSS_POS WHERE "
                                  "QUELLE=:QUELLE AND ABSCHLUSS_ID=:ABSCHLUSS_ID";

const char *const SqlTotals = "SELECT NSUMME_0,BSUMME_0, NSUMME_1,BSUMME_1, NSUMME_2,BSUMME_2, NSUMME,BSUMME FROM "
                              "KASSE_ABSCHLUSS_POS WHERE QUELLE=:QUELLE AND ABSCHLUSS_ID=:ABSCHLUSS_ID";

const QString Tail = QStringLiteral(" \r\nBitte Formateinstellungen prüfen\r\n\r\nMeldung :\r\n");

enum class ArgList { A, B, C, D, E, F, G };

struct Section
{
    const char *Placeholder;
    int Quelle;
    TTemplateMemo Memo;
    const char *Name; // REGISTRY name, for the default
    const char *Sql;
    ArgList List;
    const char *Message;
};

const Section Sections[] = {
    {"@GEBUCHT@", 1, TTemplateMemo::memoFinishedBooked, "BON_ABSCHLUSS_GEBUCHT", SqlSums, ArgList::A,
     "Fehler bei der Zuordnung des Kassenabschluss Gebucht-Bon-Layouts"},
    {"@STORNO@", 2, TTemplateMemo::memoFinishedBooked, "BON_ABSCHLUSS_GEBUCHT", SqlSums, ArgList::A,
     "Fehler bei der Zuordnung des Kassenabschluss Gebucht-Bon-Layouts"},
    {"@ZAHLUNGSART@", 3, TTemplateMemo::memoFinishedPayd, "BON_ABSCHLUSS_ZAHLART", SqlSums, ArgList::B,
     "Fehler bei der Zuordnung des Kassenabschluss Zahlungsart-Bon-Layouts"},
    {"@ZAHLUNGSARTSTORNO@", 4, TTemplateMemo::memoFinishedPayd, "BON_ABSCHLUSS_ZAHLART", SqlSums, ArgList::B,
     "Fehler bei der Zuordnung des Kassenabschluss Zahlungsartstorno-Bon-Layouts"},
    {"@WARENGRUPPEN@", 6, TTemplateMemo::memoFinishedPartGroup, "BON_ABSCHLUSS_WARENGRUPPE", SqlGroups, ArgList::C,
     "Fehler bei der Zuordnung des Kassenabschluss Warengruppen-Bon-Layouts"},
    {"@KASSIERER@", 7, TTemplateMemo::memoFinishedAgent, "BON_ABSCHLUSS_MITARBEITER", SqlCashiers, ArgList::D,
     "Fehler bei der Zuordnung des Kassenabschluss Mitarbeiter-Bon-Layouts"},
    {"@MANUELL@", 11, TTemplateMemo::memoFinishedManual, "BON_ABSCHLUSS_MANUELL", SqlManual, ArgList::E,
     "Fehler bei der Zuordnung des Kassenabschluss manuelle Buchung-Bon-Layouts"},
    {"@KASSENSTURZ@", 17, TTemplateMemo::memoFinishedCheckCash, "BON_ABSCHLUSS_KASSENSTURZ", SqlCashCounts, ArgList::F,
     "Fehler bei der Zuordnung des Kassenabschluss manuelle Buchung-Bon-Layouts"},
    {"@SUMMEN@", 18, TTemplateMemo::memoFinishedSum, "BON_ABSCHLUSS_SUMMEN", SqlTotals, ArgList::G,
     "Fehler bei der Zuordnung des Kassenabschluss Summen"},
    {"@SUMMENBAR@", 19, TTemplateMemo::memoFinishedSum, "BON_ABSCHLUSS_SUMMEN", SqlTotals, ArgList::G,
     "Fehler bei der Zuordnung des Kassenabschluss Summen"},
};

} // namespace

bool TKIVOReceipt::CreateFinishReceipt(qint32 FinishedId)
{
    db::Query &q = *FJournalQuery;
    FTemplateFailed = false;
    FLastError.clear();
    auto memo = [this](TTemplateMemo m, const char *name) {
        const QString t = Memo(int(m));
        return t.isEmpty() ? DefaultMemo(name) : t;
    };
    FTemplate = memo(TTemplateMemo::memoFinished, "BON_ABSCHLUSS");

    q.Close();
    q.SQL().SetText(QString::fromLatin1(SqlClosing));
    q.ParamByName(QStringLiteral("REC_ID")).SetAsInteger(FinishedId);
    q.Open();
    if (q.RecordCount() != 1)
        return false;

    bool failed = false;
    const QDateTime datum = Dt(q, "DATUM");
    const QString frame = Guarded(
        FTemplate,
        {Str(q, "LFD_NUMMER"), DateText(datum), TimeText(datum), int(Int(q, "KASSEN_ID")), Str(q, "ERSTELLT_NAME")},
        QStringLiteral("Fehler bei der Zuordnung des Kassenabschluss-Bon-Layouts") + Tail, failed, false);
    if (!failed)
        FTemplate = frame;

    for (const Section &s : Sections) {
        const QString tmpl = memo(s.Memo, s.Name);
        q.Close();
        q.SQL().SetText(QString::fromLatin1(s.Sql));
        q.ParamByName(QStringLiteral("QUELLE")).SetAsInteger(s.Quelle);
        q.ParamByName(QStringLiteral("ABSCHLUSS_ID")).SetAsInteger(FinishedId);
        q.Open();
        const QString message = QString::fromUtf8(s.Message) + Tail;
        auto listA = [&](Args &a) {
            const QDateTime von = Dt(q, "DATUM_VON"), bis = Dt(q, "DATUM_BIS");
            a << int(Int(q, "ZAEHLER")) << Str(q, "BELEG_VON") << Str(q, "BELEG_BIS") << DateText(von) << TimeText(von)
              << DateText(bis) << TimeText(bis);
            for (const char *c :
                 {"MWST_0", "NSUMME_0", "MSUMME_0", "BSUMME_0", "MWST_1",   "NSUMME_1", "MSUMME_1", "BSUMME_1",
                  "MWST_2", "NSUMME_2", "MSUMME_2", "BSUMME_2", "MWST_3",   "NSUMME_3", "MSUMME_3", "BSUMME_3",
                  "NSUMME", "MSUMME",   "BSUMME",   "AT_MWST",  "ATMSUMME", "ATSUMME",  "ZAHLSUMME"})
                a << Flt(q, c);
            a << Str(q, "QUELLE_STR");
        };
        auto entry = [&]() -> Args {
            Args a;
            // Each query has only the dates its list uses.
            const QDateTime von = s.List == ArgList::G ? QDateTime() : Dt(q, "DATUM_VON");
            const QDateTime bis = s.List == ArgList::G || s.List == ArgList::F ? QDateTime() : Dt(q, "DATUM_BIS");
            switch (s.List) {
            case ArgList::A:
                listA(a);
                break;
            case ArgList::B:
                a << Str(q, "ZAHLART_TEXT");
                listA(a);
                break;
            case ArgList::C:
                a << Str(q, "ZAHLART_TEXT") << int(Int(q, "ZAEHLER")) << int(Int(q, "WARENGRUPPE"))
                  << Str(q, "WARENGRUPPE_TEXT") << Str(q, "BELEG_VON") << Str(q, "BELEG_BIS") << DateText(von)
                  << TimeText(von) << DateText(bis) << TimeText(bis) << Flt(q, "NSUMME") << Flt(q, "BSUMME")
                  << Str(q, "QUELLE_STR");
                break;
            case ArgList::D:
                a << Str(q, "MA_TEXT") << int(Int(q, "ZAEHLER")) << Str(q, "BELEG_VON") << Str(q, "BELEG_BIS")
                  << DateText(von) << TimeText(von) << DateText(bis) << TimeText(bis) << Flt(q, "NSUMME")
                  << Flt(q, "BSUMME") << Str(q, "QUELLE_STR");
                break;
            case ArgList::E:
                a << DateText(von) << TimeText(von) << DateText(bis) << TimeText(bis) << Flt(q, "BSUMME");
                break;
            case ArgList::F:
                a << Str(q, "MA_TEXT") << DateText(von) << TimeText(von) << Flt(q, "NSUMME") << Flt(q, "BSUMME");
                break;
            case ArgList::G:
                a << Flt(q, "BSUMME_0") << Flt(q, "BSUMME_1") << Flt(q, "BSUMME_2") << Flt(q, "BSUMME");
                break;
            }
            return a;
        };
        QString joined;
        if (s.List == ArgList::G) {
            if (q.RecordCount() == 1) {
                q.First();
                bool f = false;
                joined = Guarded(tmpl, entry(), message, f, false);
            }
        } else {
            for (q.First(); !q.Eof(); q.Next()) {
                if (q.RecNo() > 1)
                    joined += QStringLiteral("\r\n\r\n");
                bool f = false;
                joined += Guarded(tmpl, entry(), message, f, false);
            }
        }
        FTemplate.replace(QLatin1String(s.Placeholder), joined);
    }

    PrepareFile(QStringLiteral("PROTO_"));
    CreateHeadAndFeet();
    FTemplate.replace(QStringLiteral("@KOPF@"), FReceiptHead);
    FTemplate.replace(QStringLiteral("@FUSS@"), FReceiptFeet);
    ReplaceCompanyBlock(FTemplate);
    ReplacePrinterCodes(FTemplate);
    OpenCompany();
    ReplaceCompanyFields(FTemplate);
    return WriteFile(Finish(FTemplate, false),
                     QStringLiteral("Fehler beim schreiben der Datei für den Kassenabschluss-Druck\r\n%s")) &&
           !FTemplateFailed;
}

} // namespace kivo
