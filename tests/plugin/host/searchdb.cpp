#include "tests/plugin/host/searchdb.h"

#include <QVariant>

namespace kivo::test {

namespace {

// Articles: numbers, names, search terms with the sample spellings, texts with quotes, backslashes and LIKE
// wildcards, prices, dates and units.
const char *const kArticles[] = {
    "INSERT INTO MENGENEINHEIT (REC_ID, BEZEICHNUNG) VALUES (1, 'Stk'), (2, 'kg')",
    "INSERT INTO ARTIKEL (REC_ID, ARTNUM, KURZNAME, MATCHCODE, LAGERORT, USERFELD_01, INFO, VK1, ERSTELLT, ME_ID,"
    " WARENGRUPPE) VALUES"
    " (1, '1000', 'Apfel', 'MEIER', 'Kid''s', 'C:\\\\temp', 'rot und rund', 10, '2024-03-01 00:00:00', 1, 5),"
    " (2, '2500', 'Birne', 'MAIER', 'A%B', 'C:\\\\', 'gelb', 20, '2024-03-15 00:00:00', 2, 5),"
    " (3, '3000', 'Aprikose', 'MEIERMANN', 'AxB', 'D:\\\\daten', NULL, 30, '2024-04-01 00:00:00', 1, 7),"
    " (4, 'A', 'Clementine', 'MULLER', 'Regal 1', NULL, 'sauer', -5, '2023-12-31 00:00:00', 1, 7),"
    " (5, 'C', 'Dattel', 'SCHMIDT', 'Regal 2', 'C:\\\\temp', NULL, 1.5, NULL, -1, 9),"
    " (6, 'Z', 'Erdbeere', 'GMX-Test', 'Regal 3', 'x', 'Kid''s', 10, NULL, 2, 9)",
    "CREATE TABLE EKBEST_SUMME (ARTIKEL_ID INT NOT NULL, SUM_MENGE DOUBLE NOT NULL)",
    "INSERT INTO EKBEST_SUMME VALUES (1, 5), (3, 12)",
    // Addresses: flags, numbers and dates.
    "INSERT INTO ADRESSEN (REC_ID, KUNNUM1, NAME1, ORT, EMAIL, BRUTTO_FLAG, KUNDENGRUPPE, KUN_GEBDATUM, ERSTELLT)"
    " VALUES"
    " (1, '10001', 'Meier', 'Aachen', 'meier@gmx.de', 'Y', 1, '1980-05-17', '2024-01-10'),"
    " (2, '10002', 'Maier', 'Bonn', 'maier@web.de', 'N', 2, NULL, '2024-02-10'),"
    " (3, '10003', 'O''Brien', 'Freiburg', 'ob@gmx.net', 'Y', 3, '1975-12-01', NULL),"
    " (4, '10004', 'Zander', 'Zwickau', NULL, 'N', 1, NULL, NULL)",
};

} // namespace

TSearchDatabase::TSearchDatabase(const QString &name) : FDb(std::make_unique<TestDatabase>(name, QStringList{}))
{
    for (const char *sql : kArticles)
        FDb->exec(QString::fromUtf8(sql));
}

int TSearchDatabase::CountArticles(const QString &condition) const
{
    return FDb
        ->scalar(QStringLiteral("SELECT COUNT(*) FROM ARTIKEL"
                                " LEFT JOIN MENGENEINHEIT ME ON ME.REC_ID = ARTIKEL.ME_ID"
                                " LEFT JOIN EKBEST_SUMME AB_EKBEST ON AB_EKBEST.ARTIKEL_ID = ARTIKEL.REC_ID"
                                " WHERE ") +
                 condition)
        .toInt();
}

int TSearchDatabase::CountAddresses(const QString &condition) const
{
    return FDb->scalar(QStringLiteral("SELECT COUNT(*) FROM ADRESSEN WHERE ") + condition).toInt();
}

} // namespace kivo::test
