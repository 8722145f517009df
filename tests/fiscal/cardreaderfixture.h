#pragma once
// The signature card in process, as the PC/SC reader would pass it on, with the signing tests' AES key: for the
// signing tests and the sales window's tests that sign without pcscd.
#include "fiscal/ikivocardreader.h"
#include "tests/support/virtualcard.h"

#include <QString>

namespace kivo::test {

// The card in process, as the PC/SC reader would pass it on.
class InProcessReader : public IKIVOCardReader
{
public:
    explicit InProcessReader(VirtualSignatureCard &Card) : card(Card) {}
    QString ReaderName() const override { return QStringLiteral("Virtueller Kartenleser 0"); }
    quint32 Connect(quint32) override
    {
        ++connects;
        return present ? 0 : 0x8010000CU; // SCARD_E_NO_SMARTCARD
    }
    QByteArray ATR() const override { return present ? card.atr() : QByteArray(); }
    quint32 TransmitSW(const QByteArray &In, QByteArray &Out, quint16 &SW12) override
    {
        Out.clear();
        SW12 = 0;
        const QByteArray a = card.process(In);
        if (a.size() < 2)
            return 0x8010000AU; // SCARD_E_TIMEOUT
        Out = a.left(a.size() - 2);
        SW12 = quint16((quint8(a.at(a.size() - 2)) << 8) | quint8(a.at(a.size() - 1)));
        return 0;
    }
    VirtualSignatureCard &card;
    bool present = true;
    int connects = 0;
};

inline const QString kTestAesKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="); // bytes 0..31

inline QByteArray base64Url(const QString &t)
{
    return QByteArray::fromBase64(t.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace kivo::test
