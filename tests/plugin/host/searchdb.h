#pragma once
// The articles and addresses the plug-in's conditions are run against, on a fresh database of the private
// server: SELECT COUNT(*) FROM ARTIKEL (with the unit table as ME and order sums as AB_EKBEST, joined as the back
// office joins them) or FROM ADRESSEN, WHERE the condition.
#include "tests/support/testdb.h"

#include <memory>

namespace kivo::test {

class TSearchDatabase
{
public:
    explicit TSearchDatabase(const QString &name);

    // Rows matching the condition; throws std::runtime_error with the server's message when it does not run.
    int CountArticles(const QString &condition) const;
    int CountAddresses(const QString &condition) const;

    TestDatabase &Db() { return *FDb; }

private:
    std::unique_ptr<TestDatabase> FDb;
};

} // namespace kivo::test
