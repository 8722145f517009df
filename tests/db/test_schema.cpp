// The tenant schema loads into the private server and holds every table the till requires.
#include "core/requiredtables.h"
#include "tests/support/testdb.h"

#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>

using kivo::test::TestDatabase;

TEST(Schema, LoadsWithEveryRequiredTable)
{
    TestDatabase db(QStringLiteral("schema"));
    QSqlQuery q(db.connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SHOW TABLES")));
    QSet<QString> present;
    while (q.next())
        present.insert(q.value(0).toString().toUpper());
    QStringList missing;
    for (auto t : kivo::kRequiredTables) {
        const QString name = QString::fromLatin1(t.data(), qsizetype(t.size()));
        if (!present.contains(name))
            missing << name;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT VAL_CHAR FROM REGISTRY WHERE MAINKEY='MAIN' AND NAME='DB_VERSION'"))
                  .toString(),
              QStringLiteral("1.42"));
}
