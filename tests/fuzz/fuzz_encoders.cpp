// Base64ToBase32 and the RKSV OCR form on outside text, and the escape decoder of printer codes.
#include "tests/fuzz/fuzzinput.h"
#include "ui/tools/kivo_tools.h"

#include <cstdlib>

using namespace kivo::tools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kivo::fuzz::Input in(data, size);
    const QString text = in.text();
    const QString base32 = Base64ToBase32(text);
    if (base32.size() % 8 != 0)
        std::abort(); // padded to whole groups
    (void)RKSVCodeToOCR(text);
    const QString decoded = DecodeEscapeString(text);
    if (decoded.size() > text.size())
        std::abort(); // an escape never grows the text
    (void)Base64UrlEncodeString(text);
    return 0;
}
