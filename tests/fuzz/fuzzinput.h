#pragma once
// What the fuzz targets share: the input as text in the encodings the readers meet, and a cursor that takes
// small numbers and pieces of text from the front of the input.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace kivo::fuzz {

class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_bytes(reinterpret_cast<const char *>(data), qsizetype(size)) {}
    bool empty() const { return m_pos >= m_bytes.size(); }
    uint8_t byte() { return empty() ? 0 : uint8_t(m_bytes.at(m_pos++)); }
    qint64 integer()
    {
        qint64 v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | byte();
        return v;
    }
    // Text up to the next NUL (or the end), as UTF-8.
    QString text()
    {
        qsizetype end = m_bytes.indexOf('\0', m_pos);
        if (end < 0)
            end = m_bytes.size();
        const QString t = QString::fromUtf8(m_bytes.mid(m_pos, end - m_pos));
        m_pos = end + 1;
        return t;
    }
    QByteArray rest()
    {
        const QByteArray r = m_bytes.mid(m_pos);
        m_pos = m_bytes.size();
        return r;
    }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

} // namespace kivo::fuzz
