#pragma once
// Reading a printed PDF back as a person would see it: its text (pdftotext, layout kept), its facts (pdfinfo),
// and the QR codes on its first page (pdftoppm at 300 dpi, then zbarimg). Poppler's and zbar's tools come with
// scripts/common.sh.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kivo::test {

inline QString runTool(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QString &pdf)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// One value of pdfinfo ("Pages", "Title", "Page size").
inline QString pdfInfo(const QString &pdf, const QString &key)
{
    for (const QString &line : runTool(QStringLiteral("pdfinfo"), {pdf}).split(u'\n'))
        if (line.startsWith(key + u':'))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

// The texts of the QR codes on page 1 (empty when none decodes).
inline QStringList pdfQrCodes(const QString &pdf)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/page");
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, base});
    const QString out = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                            QStringLiteral("-Sbinary"), base + QStringLiteral(".png")});
    QStringList codes = out.split(u'\n', Qt::SkipEmptyParts);
    return codes;
}

} // namespace kivo::test
