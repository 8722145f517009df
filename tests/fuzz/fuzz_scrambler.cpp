// The kivo15.cfg password scrambler: decoding any text, and the round trip of printable texts.
#include "core/scrambler.h"
#include "tests/fuzz/fuzzinput.h"

#include <cstdlib>

using namespace kivo;

static bool printable(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    QString key = in.text();
    if (key.isEmpty())
        key = QStringLiteral("k"); // an empty key would ask the installation settings
    const QString text = in.text();
    bool ok = true;
    (void)DecodeString(text, key, &ok);
    const QString encoded = EncodeString(text, key);
    const QString back = DecodeString(encoded, key, &ok);
    // printable ASCII under a printable key gives two digits per character, so it comes back unchanged
    if (printable(text) && printable(key) && (!ok || back != text))
        std::abort();
    return 0;
}
