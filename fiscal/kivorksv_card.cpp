// TKIVORKSV: the signature card's command sequence for one RKSV signature (ECDSA P-256 over SHA-256 of the
// signing input), by card type as the card's ATR tells it.
#include "fiscal/kivorksv.h"

#include "fiscal/kivokasselog.h"
#include "fiscal/pcsc/pcscconvert.h"

#include <QCryptographicHash>

namespace kivo {

namespace {

// The commands by card type (0, 1); an empty text: the step does not exist for the type.
struct TCardCommands
{
    const char *selectMaster;
    const char *selectSignature;
    const char *securityEnvironment;
    const char *verifyPin8A;
    const char *verifyPin81;
    const char *hash;
    const char *computeSignature;
};

constexpr TCardCommands kCommands[2] = {
    {"", "00 a4 00 0C 02 df 70", "00 22 41 b6 06 84 01 88 80 01 44", "00 20 00 8a 08", "00 20 00 81 08",
     "00 2a 90 81 20", "00 2a 9e 9a 00"},
    {"00 a4 00 0C 02 3f 00", "00 a4 00 0C 02 df 01", "", "00 20 00 8a 08", "00 20 00 81 08", "",
     "00 2a 9e 9a 20"},
};

QByteArray command(const char *Hex)
{
    return pcsc::HexTextToBytes(QString::fromLatin1(Hex));
}

QString hex4(quint16 SW)
{
    return QStringLiteral("%1").arg(SW, 4, 16, QChar(u'0')).toUpper();
}

// The card counts the PIN as wrong (63Cx: tries left; 6983: blocked; 6984: reference data unusable).
bool pinRefused(quint16 SW)
{
    return (SW & 0xFFF0) == 0x63C0 || SW == 0x6983 || SW == 0x6984;
}

} // namespace

qint8 TKIVORKSV::CardTypeOfATR(const QByteArray &ATR, bool &PinRef8A)
{
    PinRef8A = false;
    if (ATR.size() < 3)
        return -1;
    const auto b = [&ATR](int i) { return quint8(ATR.at(i)); };
    if (b(0) == 0x3B && b(1) == 0xBF && b(2) == 0x11)
        return 0;
    if (b(0) == 0x3B && b(1) == 0xDF && b(2) == 0x18)
        return 1;
    if (b(0) == 0x3B && b(1) == 0xDF && b(2) == 0x96) {
        PinRef8A = true;
        return 1;
    }
    if (b(0) == 0x3B && b(1) == 0xDF && b(2) == 0x97 && ATR.size() >= 24 && (b(23) == 0xF8 || b(23) == 0xF9)) {
        PinRef8A = true;
        return 1;
    }
    return -1;
}

QByteArray TKIVORKSV::GetPinBlock(qint8 CardType)
{
    const QString &pin = FCardPIN;
    bool digits = !pin.isEmpty();
    for (QChar c : pin)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits || (pin.size() != 4 && pin.size() != 6)) {
        log(rlCard, QStringLiteral("Pincode Signaturkarte falsche länge - ") + QString(pin.size(), u'*'));
        return {};
    }
    const QByteArray ascii = pin.toLatin1();
    QByteArray block;
    if (CardType == 0) {
        block = ascii;
        block.append(8 - block.size(), '\0');
    } else if (CardType == 1) {
        block.append(char(0x20 + ascii.size()));
        for (int i = 0; i < ascii.size(); i += 2)
            block.append(char(((ascii.at(i) - '0') << 4) | (ascii.at(i + 1) - '0')));
        block.append(8 - block.size(), char(0xFF));
    }
    return block;
}

bool TKIVORKSV::SendAPDU(IKIVOCardReader &Reader, const QByteArray &Command, bool WithLe, QByteArray &Response,
                         const QByteArray &Data)
{
    QByteArray apdu = Command + Data;
    if (WithLe)
        apdu.append(char(0x40));
    Response.clear();
    FSW12 = 0;
    FCardResult = Reader.TransmitSW(apdu, Response, FSW12);
    FCardResponse = Response;
    if (FCardResult != 0)
        return false;
    // 62xx is a warning: with data it is the end of the file before the length asked for
    return FSW12 == 0x9000 || ((FSW12 & 0xFF00) == 0x6200 && !Response.isEmpty());
}

QByteArray TKIVORKSV::GetCardSignature(const QByteArray &SigningInput)
{
    if (FSigFail)
        return {};
    if (!FCardReader || FCardReader->Connect(1) != 0) {
        FSignaturOk = false;
        log(rlCard, QStringLiteral("Kartenleser oder Karte nicht lesbar"));
        return {};
    }
    bool pinRef8A = false;
    const qint8 type = CardTypeOfATR(FCardReader->ATR(), pinRef8A);
    const QString typeText = QStringLiteral(" - Kartentyp ") + QString::number(type);
    if (type < 0) {
        log(rlCard, QStringLiteral("Signatureinheit: Karte nicht bekannt") + typeText);
        return {};
    }
    if (FPinRefused) {
        log(rlCard, QStringLiteral("Signatureinheit: Fehler Pin ") + hex4(FSW12) +
                        QStringLiteral(" (abgewiesener Pin wird nicht erneut gesendet)") + typeText);
        return {};
    }
    const QByteArray pinBlock = GetPinBlock(type);
    if (pinBlock.isEmpty())
        return {}; // a PIN of the wrong length is not sent: the card would count it as a wrong try
    const QByteArray hash = QCryptographicHash::hash(SigningInput, QCryptographicHash::Sha256);
    const TCardCommands &c = kCommands[type];
    QByteArray response;
    const auto step = [&](const char *Name, const char *Hex, const QByteArray &Data, bool WithLe) {
        if (SendAPDU(*FCardReader, command(Hex), WithLe, response, Data))
            return true;
        log(rlCard, QStringLiteral("Signatureinheit: Fehler ") + QString::fromLatin1(Name) + u' ' + hex4(FSW12) +
                        typeText);
        return false;
    };
    if (type == 1 && !step("DF_DEC", c.selectMaster, {}, false))
        return {};
    if (!step("DF_SIG", c.selectSignature, {}, false))
        return {};
    if (type == 0 && !step("TLV", c.securityEnvironment, {}, false))
        return {};
    if (!step("Pin", pinRef8A ? c.verifyPin8A : c.verifyPin81, pinBlock, false)) {
        FPinRefused = FCardResult == 0 && pinRefused(FSW12);
        return {};
    }
    if (type == 0 && !step("Hash", c.hash, hash, false))
        return {};
    if (!step("CDS", c.computeSignature, type == 1 ? hash : QByteArray(), type == 1))
        return {};
    return response;
}

} // namespace kivo
