#pragma once
// The signature card's certificate as the RKSV object keeps it: the DER bytes read from the card are loaded by
// OpenSSL and written out again as Base64 without line breaks.

#include <QByteArray>
#include <QString>

namespace kivo {

// The length of the DER element the bytes start with (header and content); 0 when they hold no whole element.
qsizetype DerElementLength(const QByteArray &Bytes);

// The certificate of the DER bytes (anything after its element is ignored) as Base64 of its encoding; empty when
// the bytes are no X.509 certificate.
QString CertificateBase64(const QByteArray &Der);

} // namespace kivo
