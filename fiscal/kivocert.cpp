#include "fiscal/kivocert.h"

#include <openssl/x509.h>

#include <memory>

namespace kivo {

qsizetype DerElementLength(const QByteArray &Bytes)
{
    if (Bytes.size() < 2)
        return 0;
    const auto at = [&Bytes](qsizetype i) { return quint8(Bytes.at(i)); };
    qsizetype header = 2;
    qsizetype length = at(1);
    if (length & 0x80) {
        const int n = int(length & 0x7F);
        if (n == 0 || n > 4 || Bytes.size() < 2 + n)
            return 0; // indefinite lengths are not DER
        length = 0;
        for (int i = 0; i < n; ++i)
            length = (length << 8) | at(2 + i);
        header += n;
    }
    const qsizetype total = header + length;
    return total <= Bytes.size() ? total : 0;
}

QString CertificateBase64(const QByteArray &Der)
{
    const qsizetype n = DerElementLength(Der);
    if (n == 0)
        return {};
    const auto *p = reinterpret_cast<const unsigned char *>(Der.constData());
    const std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(n)), &X509_free);
    if (!cert)
        return {};
    unsigned char *out = nullptr;
    const int len = i2d_X509(cert.get(), &out);
    if (len <= 0)
        return {};
    const QByteArray encoded(reinterpret_cast<const char *>(out), len);
    OPENSSL_free(out);
    return QString::fromLatin1(encoded.toBase64());
}

} // namespace kivo
