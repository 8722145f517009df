#include "sales/kivoqrcode.h"

#include "sales/saleslog.h"

#include <qrencode.h>

#include <memory>

namespace kivo {

namespace {

// One segment in the mode and bytes the encoding asks for; nullptr when the text does not fit the mode.
QRcode *encodeSegment(QRencodeMode Mode, const QByteArray &Bytes)
{
    std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(0, QR_ECLEVEL_L), &QRinput_free);
    if (!input || QRinput_append(input.get(), Mode, int(Bytes.size()),
                                 reinterpret_cast<const unsigned char *>(Bytes.constData())) != 0)
        return nullptr;
    return QRcode_encodeInput(input.get());
}

} // namespace

void TKIVOQRCode::SetData(const QString &Value)
{
    if (Value == FData)
        return;
    FData = Value;
    Encode();
}

void TKIVOQRCode::SetEncoding(TQRCodeEncoding Value)
{
    if (Value == FEncoding)
        return;
    FEncoding = Value;
    Encode();
}

void TKIVOQRCode::SetQuietZone(qint32 Value)
{
    if (Value == FQuietZone || Value < 0 || Value > 100)
        return;
    FQuietZone = Value;
    Encode();
}

bool TKIVOQRCode::GetIsBlack(qint32 Row, qint32 Column) const
{
    const qint32 r = Row - FQuietZone, c = Column - FQuietZone;
    if (r < 0 || c < 0 || r >= FSize || c >= FSize)
        return false;
    return FModules.at(r * FSize + c) != 0;
}

void TKIVOQRCode::Encode()
{
    FSize = 0;
    FModules.clear();
    if (!FData.isEmpty()) {
        QRcode *raw = nullptr;
        switch (FEncoding) {
        case qrAuto:
            raw = QRcode_encodeString(FData.toUtf8().constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
            break;
        case qrNumeric:
            raw = encodeSegment(QR_MODE_NUM, FData.toLatin1());
            break;
        case qrAlphanumeric:
            raw = encodeSegment(QR_MODE_AN, FData.toLatin1());
            break;
        case qrISO88591:
            raw = encodeSegment(QR_MODE_8, FData.toLatin1());
            break;
        case qrUTF8NoBOM:
            raw = encodeSegment(QR_MODE_8, FData.toUtf8());
            break;
        case qrUTF8BOM:
            raw = encodeSegment(QR_MODE_8, QByteArrayLiteral("\xEF\xBB\xBF") + FData.toUtf8());
            break;
        }
        const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(raw, &QRcode_free);
        if (code) {
            FSize = code->width;
            FModules.resize(qsizetype(FSize) * FSize);
            for (qsizetype i = 0; i < FModules.size(); ++i)
                FModules[i] = char(code->data[i] & 1);
        } else {
            qCWarning(lcSales) << "the text does not fit the QR code's encoding" << int(FEncoding);
        }
    }
    FRows = FColumns = FSize > 0 ? FSize + 2 * FQuietZone : 0;
}

} // namespace kivo
