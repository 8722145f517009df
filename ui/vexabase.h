#pragma once
// TVEXABase: class operations of the till's component set that the program calls: the screen scale factor
// of a form, the version information of a program file, and the money rounding.
#include <QString>

class QWidget;

namespace kivo {

struct TVEXAFileInfo
{
    QString FileType;
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyRight;
    QString LegalTradeMarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString ProductBuild;
    QString Comments;
    QString SpecialBuildStr;
    QString PrivateBuildStr;
    QString FileFunction;
    bool DebugBuild = false;
    bool TestVersion = false;
    bool SpecialBuild = false;
    bool PrivateBuild = false;
    bool Patched = false;
    bool InfoInferred = false;
};

class TVEXABase
{
public:
    TVEXABase() = delete;

    // The dots per inch of the form's screen (the first screen without a form) over 96; 1 for a form whose
    // dynamic property "Scaled" is false. Sizes in Qt are already in device-independent pixels where the
    // toolkit scales, so this is the part of the screen's scaling that the toolkit leaves to the program.
    static double GetScaledFactor(const QWidget *Form = nullptr);

    // Type and version information of a file. Only the running program carries version information (its
    // build constants); other files give their type and nothing more.
    static void GetFileInfo(const QString &FileName, TVEXAFileInfo &Info);

    // The money rounding of the till (half away from zero with its bias).
    static double Round(double Value, int Decimals);
};

} // namespace kivo
