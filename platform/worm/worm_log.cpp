// Log messages in the ASN.1 layout of BSI TR-03151, their file names after TR-03153, and the TAR export.
//
// TransactionLogMessage ::= SEQUENCE {
//   version              INTEGER (2),
//   certifiedDataType    OBJECT IDENTIFIER (id-SE-API-transaction-log 0.4.0.127.0.7.3.7.1.1),
//   operationType        [0] IMPLICIT PrintableString ("StartTransaction", "UpdateTransaction", "FinishTransaction"),
//   clientId             [1] IMPLICIT PrintableString,
//   processData          [2] IMPLICIT OCTET STRING,
//   processType          [3] IMPLICIT PrintableString,
//   transactionNumber    [5] IMPLICIT INTEGER,
//   serialNumber         OCTET STRING (SHA-256 of the public key),
//   signatureAlgorithm   SEQUENCE { OBJECT IDENTIFIER ecdsa-plain-SHA384 0.4.0.127.0.7.1.1.4.1.4 },
//   signatureCounter     INTEGER,
//   logTime              INTEGER (unixTime),
//   signatureValue       OCTET STRING (r || s) }
//
// SystemLogMessage ::= SEQUENCE {
//   version              INTEGER (2),
//   certifiedDataType    OBJECT IDENTIFIER (id-SE-API-system-log 0.4.0.127.0.7.3.7.1.2),
//   operationType        [0] IMPLICIT PrintableString,
//   systemOperationData  [1] IMPLICIT OCTET STRING (the DER of the operation's data below),
//   serialNumber, signatureAlgorithm, signatureCounter, logTime, signatureValue as above }
// with these operations and data:
//   "Initialize"         SEQUENCE { description PrintableString }
//   "RegisterClient"     SEQUENCE { clientId PrintableString }
//   "DeregisterClient"   SEQUENCE { clientId PrintableString }
//   "UpdateTime"         SEQUENCE { timeBeforeUpdate INTEGER (unixTime, 0 when the TSE had no time),
//                                   timeAfterUpdate INTEGER (unixTime) }
// A system log's logTime is the TSE's time when it signs (after the update for "UpdateTime"); a TSE whose time
// was never set since its last power cycle signs 0.
//
// The signature covers the DER encodings of version to logTime, one after the other. Both kinds share one signature
// counter. File names: Unixt_<logTime>_Sig-<counter>_Log-Tra_No-<transaction>_<Start|Update|Finish>_Client-<id>.log
// and Unixt_<logTime>_Sig-<counter>_Log-Sys_<operation>.log.
#include "platform/worm/worm_p.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace kivo::worm {

namespace {

const Bytes kTransactionLogOid = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x03, 0x07, 0x01, 0x01};
const Bytes kSystemLogOid = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x03, 0x07, 0x01, 0x02};
const Bytes kEcdsaPlainSha384Oid = {0x04, 0x00, 0x7F, 0x00, 0x07, 0x01, 0x01, 0x04, 0x01, 0x04};

void append(Bytes &to, const Bytes &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

Bytes bytesOf(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// "ustar" header of one file.
Bytes tarHeader(const std::string &name, size_t size, int64_t mtime)
{
    Bytes h(512, 0);
    std::memcpy(h.data(), name.data(), std::min<size_t>(name.size(), 100));
    std::snprintf(reinterpret_cast<char *>(&h[100]), 8, "%07o", 0444);
    std::snprintf(reinterpret_cast<char *>(&h[108]), 8, "%07o", 0);
    std::snprintf(reinterpret_cast<char *>(&h[116]), 8, "%07o", 0);
    std::snprintf(reinterpret_cast<char *>(&h[124]), 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(reinterpret_cast<char *>(&h[136]), 12, "%011llo", static_cast<unsigned long long>(mtime));
    std::memset(&h[148], ' ', 8);
    h[156] = '0';
    std::memcpy(&h[257], "ustar", 6);
    h[263] = '0';
    h[264] = '0';
    unsigned sum = 0;
    for (unsigned char c : h)
        sum += c;
    std::snprintf(reinterpret_cast<char *>(&h[148]), 8, "%06o", sum);
    h[155] = ' ';
    return h;
}

// A pax header that carries a name longer than the ustar field.
Bytes paxName(const std::string &name, int64_t mtime)
{
    std::string record = " path=" + name + "\n";
    size_t len = record.size();
    std::string full;
    for (;;) {
        full = std::to_string(len) + record;
        if (full.size() == len)
            break;
        len = full.size();
    }
    Bytes out = tarHeader("PaxHeader", full.size(), mtime);
    out[156] = 'x';
    unsigned sum = 0;
    std::memset(&out[148], ' ', 8);
    for (unsigned char c : out)
        sum += c;
    std::snprintf(reinterpret_cast<char *>(&out[148]), 8, "%06o", sum);
    out[155] = ' ';
    append(out, bytesOf(full));
    out.resize((out.size() + 511) / 512 * 512, 0);
    return out;
}

void addFile(Bytes &tar, const std::string &name, const Bytes &content, int64_t mtime)
{
    if (name.size() > 100)
        append(tar, paxName(name, mtime));
    append(tar, tarHeader(name, content.size(), mtime));
    append(tar, content);
    tar.resize((tar.size() + 511) / 512 * 512, 0);
}

} // namespace

Bytes DerTlv(unsigned char tag, const Bytes &content)
{
    Bytes out{tag};
    const size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else {
        Bytes len;
        for (size_t v = n; v > 0; v >>= 8)
            len.insert(len.begin(), static_cast<unsigned char>(v & 0xFF));
        out.push_back(static_cast<unsigned char>(0x80 | len.size()));
        append(out, len);
    }
    append(out, content);
    return out;
}

Bytes DerUnsigned(uint64_t value)
{
    Bytes c;
    do {
        c.insert(c.begin(), static_cast<unsigned char>(value & 0xFF));
        value >>= 8;
    } while (value > 0);
    if (c[0] & 0x80)
        c.insert(c.begin(), 0);
    return c;
}

LogMessage Device::Signed(const Bytes &certifiedDataType, const Bytes &certifiedData, int64_t logTime,
                          uint64_t signatureCounter) const
{
    LogMessage m;
    m.signatureCounter = signatureCounter;
    m.logTime = logTime;
    Bytes tbs;
    append(tbs, DerTlv(0x02, DerUnsigned(2)));
    append(tbs, DerTlv(0x06, certifiedDataType));
    append(tbs, certifiedData);
    append(tbs, DerTlv(0x04, m_serial));
    append(tbs, DerTlv(0x30, DerTlv(0x06, kEcdsaPlainSha384Oid)));
    append(tbs, DerTlv(0x02, DerUnsigned(signatureCounter)));
    append(tbs, DerTlv(0x02, DerUnsigned(uint64_t(logTime))));
    m.signature = Sign(tbs);
    if (m.signature.empty())
        return m;
    append(tbs, DerTlv(0x04, m.signature));
    m.der = DerTlv(0x30, tbs);
    return m;
}

LogMessage Device::TransactionLog(const std::string &operation, const std::string &client, const Bytes &processData,
                                  const std::string &processType, uint64_t transactionNumber, int64_t logTime,
                                  uint64_t signatureCounter) const
{
    Bytes data;
    append(data, DerTlv(0x80, bytesOf(operation + "Transaction")));
    append(data, DerTlv(0x81, bytesOf(client)));
    append(data, DerTlv(0x82, processData));
    append(data, DerTlv(0x83, bytesOf(processType)));
    append(data, DerTlv(0x85, DerUnsigned(transactionNumber)));
    LogMessage m = Signed(kTransactionLogOid, data, logTime, signatureCounter);
    m.name = "Unixt_" + std::to_string(logTime) + "_Sig-" + std::to_string(signatureCounter) + "_Log-Tra_No-" +
             std::to_string(transactionNumber) + "_" + operation + "_Client-" + client + ".log";
    return m;
}

LogMessage Device::SystemLog(const std::string &operation, const Bytes &systemOperationData, int64_t logTime,
                             uint64_t signatureCounter) const
{
    Bytes data;
    append(data, DerTlv(0x80, bytesOf(operation)));
    append(data, DerTlv(0x81, systemOperationData));
    LogMessage m = Signed(kSystemLogOid, data, logTime, signatureCounter);
    m.name = "Unixt_" + std::to_string(logTime) + "_Sig-" + std::to_string(signatureCounter) + "_Log-Sys_" +
             operation + ".log";
    return m;
}

Bytes Device::Tar(const std::vector<std::string> &logs) const
{
    const int64_t now = HostNow();
    Bytes tar;
    const std::string info = "\"description:\",\"kivotill software TSE\",\"manufacturer:\",\"kivotill "
                             "development\",\"version:\",\"1.0.0 uncertified development firmware\"\r\n";
    addFile(tar, "info.csv", bytesOf(info), now);
    addFile(tar, CertificateFileName(), bytesOf(m_certPem), now);
    for (const std::string &name : logs) {
        std::string content;
        if (!ReadFile(m_folder + "/log/" + name, content))
            return Bytes();
        const size_t t = name.find('_') + 1;
        addFile(tar, name, bytesOf(content), std::strtoll(name.c_str() + t, nullptr, 10));
    }
    tar.resize(tar.size() + 1024, 0); // two empty blocks end the archive
    return tar;
}

uint64_t Device::TarSize() const
{
    const auto padded = [](uint64_t n) { return (n + 511) / 512 * 512; };
    uint64_t size = 512 + 512 + 512 + padded(m_certPem.size()) + 1024; // info.csv, certificate, end blocks
    for (const std::string &name : LogFiles()) {
        struct stat st = {};
        if (::stat((m_folder + "/log/" + name).c_str(), &st) == 0)
            size += (name.size() > 100 ? 1024 : 0) + 512 + padded(uint64_t(st.st_size));
    }
    return size;
}

} // namespace kivo::worm
