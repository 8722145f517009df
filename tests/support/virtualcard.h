#pragma once
// Our virtual RKSV signature card: the two card types the till knows, with their ATRs, files and commands, a
// PIN with a retry counter, ECDSA P-256 signatures over SHA-256 with a key made for the test run and a
// self-signed certificate of that key. It answers APDUs (response data + status word) and records them; switches
// make it mute or answer every command of one instruction with a fixed status word. The vpcd rig serves it to
// pcscd; the signing tests also drive it in process.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace kivo::test {

// A P-256 key and a self-signed certificate of it (DER), made once per process.
struct TestSigningKey
{
    QByteArray certificateDer;
    QByteArray publicKeyDer; // SubjectPublicKeyInfo
    QByteArray serial;       // the certificate's serial, big-endian bytes
    // Verifies a raw r||s signature (64 bytes) over SHA-256 of Data with the certificate's key.
    bool verify(const QByteArray &Data, const QByteArray &RawSignature) const;
    QByteArray sign(const QByteArray &Digest) const; // raw r||s
    static const TestSigningKey &instance(); // serial 0x1A2B3C4D
    static const TestSigningKey &longSerial(); // serial of 5 bytes 0x12 0x34 0x56 0x78 0x9A

    struct Impl;
    std::shared_ptr<Impl> impl;
};

class VirtualSignatureCard
{
public:
    // Type 0: ATR 3B BF 11 ...; type 1: ATR 3B DF 18 ..., or with pinRef8A the 3B DF 97 form (24 bytes, byte 23 F8)
    // that verifies the PIN under reference 8A.
    explicit VirtualSignatureCard(int Type, const QString &Pin = QStringLiteral("1234"), bool PinRef8A = false,
                                  const TestSigningKey &Key = TestSigningKey::instance());

    QByteArray atr() const { return m_atr; }
    void setAtr(const QByteArray &Atr) { m_atr = Atr; }
    // Power on: the selection and the verified PIN are reset.
    void reset();
    // One command; the answer is its data followed by the two status bytes. A mute card answers nothing.
    QByteArray process(const QByteArray &Apdu);

    int type() const { return m_type; }
    int triesLeft() const { return m_tries; }
    // The card serial (EF_CIN_CSN, BCD); all zeros: an unregistered card.
    void setCardSerial(const QByteArray &Bcd) { m_cardSerial = Bcd; }
    void setMute(bool Mute) { m_mute = Mute; }
    // Every command of instruction Ins is answered with SW (0: off).
    void failInstruction(quint8 Ins, quint16 SW)
    {
        m_failIns = Ins;
        m_failSW = SW;
    }
    const QList<QByteArray> &record() const { return m_record; }
    void clearRecord() { m_record.clear(); }
    bool mute() const { return m_mute; }

private:
    QByteArray answer(quint16 SW, const QByteArray &Data = {}) const;
    QByteArray expectedPinBlock() const;

    int m_type;
    QString m_pin;
    bool m_pinRef8A;
    const TestSigningKey &m_key;
    QByteArray m_atr;
    QByteArray m_cardSerial;
    int m_tries = 3;
    bool m_verified = false;
    QByteArray m_hash;
    quint16 m_df = 0, m_ef = 0;
    bool m_mute = false;
    quint8 m_failIns = 0;
    quint16 m_failSW = 0;
    QList<QByteArray> m_record;
};

} // namespace kivo::test
