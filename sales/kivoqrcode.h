#pragma once
// TKIVOQRCode: a QR code of a text as a square matrix of modules with a quiet zone around it (libqrencode,
// error-correction level L). Setting the data, the encoding or the quiet zone to another value encodes again.

#include <QByteArray>
#include <QString>

namespace kivo {

enum TQRCodeEncoding { qrAuto, qrNumeric, qrAlphanumeric, qrISO88591, qrUTF8NoBOM, qrUTF8BOM };

class TKIVOQRCode
{
public:
    TKIVOQRCode() = default;

    const QString &Data() const { return FData; }
    void SetData(const QString &Value);
    TQRCodeEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TQRCodeEncoding Value);
    qint32 QuietZone() const { return FQuietZone; }
    // 0..100; other values are ignored.
    void SetQuietZone(qint32 Value);
    // The matrix with the quiet zone on both sides (0 while nothing could be encoded).
    qint32 Rows() const { return FRows; }
    qint32 Columns() const { return FColumns; }
    // False inside the quiet zone and outside the matrix.
    bool IsBlack(qint32 Row, qint32 Column) const { return GetIsBlack(Row, Column); }
    bool GetIsBlack(qint32 Row, qint32 Column) const;

private:
    void Encode();
    QString FData;
    TQRCodeEncoding FEncoding = qrAuto;
    qint32 FQuietZone = 4;
    qint32 FRows = 0, FColumns = 0;
    qint32 FSize = 0;     // modules per side without the quiet zone
    QByteArray FModules; // FSize * FSize, 1 for a dark module
};

} // namespace kivo
