/*
 * Works out the scale a form is shown at, describes a file, and rounds amounts through
 * kivo::tools. File details are filled in stages, with an early return at each check: a missing
 * file leaves the defaults, any other file gets its type, and only the running program's own
 * executable gets version details, taken from build-time constants. No state is kept between
 * calls.
 */
#include "ui/vexabase.h"

#include "kivo_version.h"
#include "ui/tools/kivo_tools.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QScreen>
#include <QWidget>

namespace kivo {

double TVEXABase::GetScaledFactor(const QWidget *Form)
{
    const QScreen *screen = nullptr;
    if (Form) {
        // A form without this property counts as scaled; only an explicit false forces 1.0.
        const QVariant scaled = Form->property("Scaled");
        if (scaled.isValid() && !scaled.toBool())
            return 1.0;
        screen = Form->screen();
    }
    if (!screen) {
        const auto screens = QGuiApplication::screens();
        if (!screens.isEmpty())
            screen = screens.first();
    }
    // 0.0 stands for no screen or an unknown resolution, and both end as 1.0; 144 dots per inch
    // gives 1.5.
    const double factor = screen ? screen->logicalDotsPerInch() / 96.0 : 0.0;
    return factor == 0.0 ? 1.0 : factor;
}

void TVEXABase::GetFileInfo(const QString &FileName, TVEXAFileInfo &Info)
{
    // Clears a reused Info, so the early returns leave no values from a previous file.
    Info = TVEXAFileInfo{};
    const QFileInfo file(FileName);
    if (!file.exists())
        return;
    Info.FileType = QMimeDatabase().mimeTypeForFile(file).comment().left(80);
    if (!file.isFile() || !file.isExecutable())
        return;

    const QString program = QCoreApplication::applicationFilePath();
    // Canonical paths resolve symbolic links, so a link to the program counts as the program.
    if (program.isEmpty() || QFileInfo(program).canonicalFilePath() != file.canonicalFilePath())
        return;

    const tools::TVersionInfo v = tools::GetProgramVersionInfo();
    if (!v.Valid)
        return;
    const QString fourPart = QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build);
    Info.CompanyName = QStringLiteral(KIVO_COMPANY_NAME);
    Info.FileDescription = QStringLiteral(KIVO_PRODUCT_NAME);
    Info.FileVersion = fourPart;
    Info.InternalName = file.completeBaseName();
    Info.LegalCopyRight = QStringLiteral("Copyright © ") + QStringLiteral(KIVO_COMPANY_NAME);
    Info.OriginalFileName = file.fileName();
    Info.ProductName = QStringLiteral(KIVO_PRODUCT_NAME);
    Info.ProductVersion = QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Release);

    // Only bits that the mask marks as valid count.
    const quint32 flags = v.FileFlags & v.FileFlagsMask;
    Info.DebugBuild = flags & tools::VersionFlagDebug;
    Info.TestVersion = flags & tools::VersionFlagPreRelease;
    Info.PrivateBuild = flags & tools::VersionFlagPrivateBuild;
    Info.SpecialBuild = flags & tools::VersionFlagSpecialBuild;
    Info.Patched = flags & tools::VersionFlagPatched;
    Info.InfoInferred = flags & tools::VersionFlagInfoInferred;
    Info.FileFunction = QStringLiteral("Application");

    Info.ProductBuild = fourPart;
    // At most one suffix, debug first: flags 0x21 give just " DEBUG", where FormatAppVersion would
    // add " BETA" as well.
    if (Info.DebugBuild)
        Info.ProductBuild += QStringLiteral(" DEBUG");
    else if (Info.SpecialBuild)
        Info.ProductBuild += QStringLiteral(" BETA");
    else if (Info.PrivateBuild)
        Info.ProductBuild += QStringLiteral(" TEST");
}

double TVEXABase::Round(double Value, int Decimals)
{
    return tools::RoundDecimals(Value, Decimals);
}

} // namespace kivo
