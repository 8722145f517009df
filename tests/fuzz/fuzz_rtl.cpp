// The run-time conversions and formatters on outside or stored text: number and date parsing, Format with
// templates, FormatFloat and FormatDateTime masks, and the Windows-1252 codec.
#include "platform/rtl/rtl.h"
#include "tests/fuzz/fuzzinput.h"

#include <cstdlib>
#include <limits>

using namespace kivo::rtl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kivo::fuzz::Input in(data, size);
    const uint8_t op = in.byte();
    try {
        switch (op % 6) {
        case 0: {
            const QString s = in.text();
            int i = 0;
            qint64 l = 0;
            double d = 0;
            (void)TryStrToInt(s, i);
            (void)TryStrToInt64(s, l);
            (void)StrToIntDef(s, 7);
            (void)TryStrToFloat(s, d);
            (void)TryStrToFloat(s, d, pointFormatSettings());
            break;
        }
        case 1: {
            const QString s = in.text();
            TDateTime t = 0;
            (void)TryStrToDate(s, t);
            (void)TryStrToTime(s, t);
            (void)TryStrToDateTime(s, t);
            break;
        }
        case 2: {
            const QString fmt = in.text();
            const qint64 i = in.integer();
            const double d = double(in.integer()) / 1000.0;
            const QString s = in.text();
            // templates meet integers of any size (also as "*" widths), floats and texts in any order
            (void)Format(fmt, {FormatArg(i), FormatArg(d), FormatArg(s), FormatArg(std::numeric_limits<int>::min()),
                               FormatArg(int(i)), FormatArg(-d), FormatArg(s), FormatArg(i)});
            break;
        }
        case 3: {
            const QString mask = in.text();
            const double v = double(in.integer()) / double(1 + (in.byte() % 200) * 1000);
            (void)FormatFloat(mask, v);
            (void)FormatFloat(mask, -v);
            (void)FormatFloat(mask, 0.0);
            break;
        }
        case 4: {
            const QString mask = in.text();
            const double t = double(in.integer() % 3000000000LL) / 1000.0;
            (void)FormatDateTime(mask, t);
            break;
        }
        default: {
            const QByteArray bytes = in.rest();
            const QString text = Cp1252Decode(bytes);
            if (text.size() != bytes.size())
                std::abort(); // one character per byte
            (void)Cp1252Encode(QString::fromUtf8(bytes));
            break;
        }
        }
    } catch (const EConvertError &) {
        // refused input is a result, not a fault
    }
    return 0;
}
