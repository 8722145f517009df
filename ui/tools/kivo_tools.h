#pragma once
// kivo_tools: stateless helper routines of the whole program.
//
// Number and text conversion, the till's money rounding, version and caption texts, known
// folders, user and computer name, the encoders of the RKSV receipt signing, the backslash
// escape decoder of printer codes and opening documents or web pages. Nothing here raises an
// exception; a failure gives an empty or neutral result.

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

namespace kivo::tools {

// ---- number and text conversion ------------------------------------------------------------

// Trims, removes every thousands separator and reads the rest with the program's settings
// ("  1.234,56 " is 1234.56); 0 when it is no number.
double StrToFloatNoThousands(const QString &Text);
// Shortest general form with a decimal point instead of the program's comma (1.5 -> "1.5").
QString FloatToStrDot(double Value);
// A new random GUID, 36 upper-case characters with dashes, without braces.
QString NewGuidString();

// ---- rounding -------------------------------------------------------------------------------

// Value + 0.500000001 (or - for values not above 0) in extended precision, truncated toward zero.
// NaN gives 0; values beyond the 64-bit range are clamped to it.
qint64 RoundAwayFromZero(double Value);
// The money rounding of the till: Value * 10^Decimals rounded to a double, then
// RoundAwayFromZero, then divided by the factor. Decimals below 0 count as 0, above 9 as 9.
double RoundDecimals(double Value, int Decimals);
// Rounding without bias in extended precision: whole part of x plus whole part of twice its
// fraction, x = Value * 10^Decimals (so 1.005 to 2 decimals gives 1.00).
long double RoundToDecimals(long double Value, int Decimals);

// ---- version, build flags, captions ------------------------------------------------------------

// Version flags of the program (the bits of a Windows version resource).
constexpr quint32 VersionFlagDebug = 0x01;
constexpr quint32 VersionFlagPreRelease = 0x02;
constexpr quint32 VersionFlagPatched = 0x04;
constexpr quint32 VersionFlagPrivateBuild = 0x08;
constexpr quint32 VersionFlagInfoInferred = 0x10;
constexpr quint32 VersionFlagSpecialBuild = 0x20;

struct TVersionInfo
{
    bool Valid = false;
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
    quint32 FileFlags = 0;
    quint32 FileFlagsMask = 0x3F;
};

// The running program's version, fixed at build time.
TVersionInfo GetProgramVersionInfo();
// The version text of GetAppVersion for any version information ("??" when not Valid).
QString FormatAppVersion(const TVersionInfo &Info, bool ShortForm, bool WithBuild);
// "%d.%d.%d" (ShortForm), "%d.%d.%d Build %d" (WithBuild) or "%d.%d.%d.%d", then " DEBUG"
// (flag 1), " PRIVATE" (flag 8) and " BETA" (flag $20).
QString GetAppVersion(bool ShortForm, bool WithBuild);
bool IsDebugBuild();
bool IsBetaBuild();

// The application title of every caption.
QString ApplicationTitle();
// "KIVO-Kasse (64 Bit) 15.0.0 Build 0 | " + Text.
QString FormCaption(const QString &Text);
// Sets the window title of a form (any QObject with a "windowTitle" or "title" property).
void SetFormCaption(QObject *Form, const QString &Text);

// ---- system information ------------------------------------------------------------------------

// The shell folder numbers the program asks for.
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;

// Path of a known folder with a trailing "/", created when missing; empty when the number is
// unknown or the folder cannot be made.
//   common documents:  $KIVO_COMMON_DOCUMENTS, else /var/lib/kivo/documents when writable,
//                      else $XDG_DATA_HOME/kivo/documents
//   common app data:   $KIVO_COMMON_APPDATA, else /var/lib/kivo/appdata when writable,
//                      else $XDG_DATA_HOME/kivo/appdata
//   local app data:    $XDG_DATA_HOME (default ~/.local/share)
QString GetSpecialFolder(int Csidl);

// The login name of the user who runs the program; empty when it cannot be found.
QString GetWindowsUserName();
// The host name's first label, cut to 15 characters; empty when the host has no name.
QString GetComputerNameStr();
// 1.25 when the primary screen has 120 logical dots per inch, else 1.0 (also without a screen).
double GetDpiFactor();

// Opens a document, folder or address with the desktop's handler, or starts a program with the
// parameters (split like a command line, never passed through a shell) in Directory. On failure
// the installed reporter shows the text "Fehler" with the caption "Problem"; returns false then.
bool ShellExecuteOpen(const QString &FileName, const QString &Parameters = QString(),
                      const QString &Directory = QString());
// The widget side installs a reporter that shows an error message box owned by the main
// window; without one the failure is logged.
using ShellErrorReporter = std::function<void(const QString &Text, const QString &Caption)>;
void SetShellErrorReporter(ShellErrorReporter Reporter);

// ---- encoders -----------------------------------------------------------------------------------

// RFC 4648 Base32 with "=" padding; empty for no bytes.
QString BytesToBase32(const QByteArray &Bytes);
// Decodes standard Base64 and gives BytesToBase32 of the bytes.
QString Base64ToBase32(const QString &Base64);
// Standard Base64 ("=" padding, no line breaks).
QString Base64EncodeBytes(const QByteArray &Bytes);
// Base64 with "-" and "_" for "+" and "/", without padding.
QString Base64UrlEncodeBytes(const QByteArray &Bytes);
// Base64UrlEncodeBytes of the text's characters, one byte each (characters above 255 become "?").
QString Base64UrlEncodeString(const QString &Text);
// The OCR form of a machine-readable RKSV receipt code ("_" + 13 fields joined by "_"): the
// turnover counter, the chain value and the signature (fields 10, 12, 13) go from Base64 to
// Base32. A text that is not such a code gives an empty text.
QString RKSVCodeToOCR(const QString &Code);
// Reverses the byte order of the value in place.
void SwapInt64BigEndian(qint64 &Value);

// Decodes backslash escapes: \" \' \? \\ \a \b \f \n \r \t \v, \ooo (one to three octal digits,
// codes up to 511), \xh and \xhh. "\x" without a hexadecimal digit, any other escaped character
// and a trailing backslash stay as they are.
QString DecodeEscapeString(const QString &Text);

} // namespace kivo::tools
