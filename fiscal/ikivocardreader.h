#pragma once
// What the RKSV signing needs of the reader that holds the signature card: an exclusive connection, the card's
// answer-to-reset and one APDU at a time. The PC/SC reader implements it; so does the in-process card of the
// signing tests.

#include <QByteArray>
#include <QString>

namespace kivo {

class IKIVOCardReader
{
public:
    virtual ~IKIVOCardReader() = default;

    virtual QString ReaderName() const = 0;
    // Connects in the share mode (1 exclusive, 2 shared, 3 direct); 0 at once when already connected, else the
    // PC/SC result code.
    virtual quint32 Connect(quint32 ShareMode) = 0;
    // The ATR of the card in the reader (empty without a valid card).
    virtual QByteArray ATR() const = 0;
    // Sends one APDU: the response without its last two bytes into DataOut and those two bytes into SW12 (first
    // byte high). The PC/SC result code; on failure, or with fewer than 2 bytes back, DataOut is empty (SW12 0
    // when nothing came back).
    virtual quint32 TransmitSW(const QByteArray &DataIn, QByteArray &DataOut, quint16 &SW12) = 0;
};

} // namespace kivo
