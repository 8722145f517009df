// The data layer's reader of SQL texts (parameters, macros, statements, the main table, added conditions, masked
// passwords) on any text, in both dialects.
#include "platform/db/sqltext.h"
#include "tests/fuzz/fuzzinput.h"

#include <cstdlib>

using namespace kivo::db::sqltext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kivo::fuzz::Input in(data, size);
    const Dialect d = in.byte() & 1 ? Dialect::sqlite() : Dialect::mariaDb();
    const QString text = in.text();
    const QString condition = in.text();
    qsizetype last = 0;
    for (const Token &t : tokenize(text, d)) {
        if (t.begin < last || t.end < t.begin || t.end > text.size())
            std::abort(); // tokens lie in the text, in order
        last = t.end;
    }
    const Positional p = toPositional(text, d);
    if (p.places.size() > p.text.count(u'?'))
        std::abort();
    (void)parameterNames(text, d);
    (void)macroNames(text, d);
    (void)expandMacros(
        text, [](const QString &n) { return std::optional<QString>(n + n); }, d);
    (void)splitStatements(text, d);
    (void)firstKeyword(text, d);
    (void)isRepeatableRead(text, d);
    (void)isDefinition(text, d);
    (void)mainTable(text, d);
    (void)addCondition(text, condition, d);
    (void)maskSecrets(text, d);
    (void)isSecretName(condition);
    return 0;
}
