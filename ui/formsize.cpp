/*
 * Remembers the position and size of a window in an INI file. The object becomes a child and event
 * filter of its window: the first Show runs Load, and a Hide that does not come from the window
 * system runs Save. FLocation and FSaveName choose file and group, and without a FSaveName nothing
 * is stored or read. Width and height are divided by the screen's scale factor when saved and
 * multiplied by it when loaded, so a window keeps its apparent size on a screen with another
 * scale.
 */
#include "ui/formsize.h"

#include "ui/tools/kivo_tools.h"
#include "ui/uilog.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <cmath>

namespace kivo {

namespace {

// Takes the screen that contains the point, else the one with the smallest squared distance to its
// edges. For a screen covering x 0 to 1919, a point at 2019 level with it has dx = 100, dy = 0 and
// distance 10000. On a tie the first screen wins; without screens the result is null.
const QScreen *ScreenNearest(const QPoint &point)
{
    if (QScreen *s = QGuiApplication::screenAt(point))
        return s;
    const QScreen *best = nullptr;
    qint64 bestDistance = 0;
    const auto screens = QGuiApplication::screens();
    for (const QScreen *s : screens) {
        const QRect g = s->geometry();
        const qint64 dx =
            point.x() < g.left() ? g.left() - point.x() : (point.x() > g.right() ? point.x() - g.right() : 0);
        const qint64 dy =
            point.y() < g.top() ? g.top() - point.y() : (point.y() > g.bottom() ? point.y() - g.bottom() : 0);
        // Squares of pixel distances can exceed 32 bits, hence qint64.
        const qint64 d = dx * dx + dy * dy;
        if (!best || d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

// Halves go to the even neighbour.
int RoundEven(double value)
{
    return int(std::nearbyint(value));
}

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// A stored number; the default when the key is missing or holds no number.
int ReadInt(const QSettings &s, const QString &key, int defaultValue)
{
    bool ok = false;
    const int v = s.value(key).toString().trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

// Accepts "true" in any case or a number, where nonzero means true; other text gives the default.
bool ReadFlag(const QSettings &s, const QString &key, bool defaultValue)
{
    if (!s.contains(key))
        return defaultValue;
    const QString v = s.value(key).toString().trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n != 0 : defaultValue;
}

} // namespace

TFormSize::TFormSize(QWidget *Owner) : QObject(nullptr)
{
    if (!Owner || !Owner->isWindow())
        throw EFormSizeError(QStringLiteral("Control parent must be a form!"));
    if (!Owner->findChildren<TFormSize *>(Qt::FindDirectChildrenOnly).isEmpty())
        throw EFormSizeError(QStringLiteral("The form already contains a TFormSize component"));
    // Set only after the checks, since findChildren would otherwise find this very object, and a
    // throw leaves the window untouched.
    setParent(Owner);
    FForm = Owner;
    FSaveKey = Owner->objectName();
    // Without an object name the class name serves, stripped of its namespace: "kivo::TfrmMain"
    // becomes "TfrmMain". The name is read once, so it has to be set before this object is
    // created.
    if (FSaveKey.isEmpty()) {
        const QString cls = QString::fromLatin1(Owner->metaObject()->className());
        FSaveKey = cls.mid(cls.lastIndexOf(u':') + 1);
    }
    Owner->installEventFilter(this);
}

TFormSize::~TFormSize() = default;

// plRegistry also ends in an INI file, with the registry path as part of the group name.
QString TFormSize::RegistryFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kivo-Office/registry.ini");
}

// With both flags set the section is key, user and computer joined by hyphens, so each combination
// keeps its own place.
QString TFormSize::SectionName() const
{
    QString section = FSaveKey;
    if (FSaveUser)
        section += u'-' + tools::GetWindowsUserName();
    if (FSaveMachine)
        section += u'-' + tools::GetComputerNameStr();
    return section;
}

QString TFormSize::FilePath() const
{
    if (FLocation == plRegistry)
        return RegistryFileName();
    return QString(FSaveName).replace(u'\\', u'/');
}

QString TFormSize::GroupName() const
{
    // FSaveName is a key path here, not a file: "\Software/Kivo" and the section frmMain give
    // "Software\Kivo\frmMain".
    if (FLocation == plRegistry) {
        QString key = FSaveName;
        while (key.startsWith(u'\\') || key.startsWith(u'/'))
            key.remove(0, 1);
        key.replace(u'/', u'\\');
        if (!key.isEmpty() && !key.endsWith(u'\\'))
            key += u'\\';
        return key + SectionName();
    }
    return SectionName();
}

// The provider takes precedence; otherwise 144 dpi gives 144 / 96 = 1.5. A missing screen or a
// factor that is not positive counts as 1, so Save can divide by the result.
double TFormSize::ScaleAt(const QRect &rect) const
{
    double f = 0;
    if (FScaleProvider) {
        f = FScaleProvider(rect);
    } else if (const QScreen *s = ScreenNearest(rect.center())) {
        f = s->logicalDotsPerInch() / 96.0;
    }
    return f > 0 ? f : 1.0;
}

void TFormSize::LoadFormSettings()
{
    const bool position = FSavePosition;
    const bool size = FSaveSize;
    // Position and size are both forced on for this one call; receivers of OnLoaded see them that
    // way too, before the old values return.
    FSavePosition = FSaveSize = true;
    Load();
    FSavePosition = position;
    FSaveSize = size;
}

void TFormSize::SaveFormSettings()
{
    const bool position = FSavePosition;
    const bool size = FSaveSize;
    FSavePosition = FSaveSize = true;
    Save();
    FSavePosition = position;
    FSaveSize = size;
}

void TFormSize::Save()
{
    if (!FForm || FSaveName.isEmpty() || FSaveKey.isEmpty())
        return;
    // pos includes the window frame and size does not. Load uses move and resize, which take the
    // same pair, so the window does not creep with each run.
    const QRect bounds(FForm->pos(), FForm->size());
    const double f = ScaleAt(bounds);
    const bool maximized = FForm->isMaximized();
    const QString path = FilePath();
    const QFileInfo file(path);
    QDir().mkpath(file.absolutePath());
    {
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(GroupName());
        const int width = RoundEven(bounds.width() / f);
        const int height = RoundEven(bounds.height() / f);
        if (FSavePosition) {
            s.setValue(QStringLiteral("Left"), QString::number(bounds.left()));
            s.setValue(QStringLiteral("Top"), QString::number(bounds.top()));
        }
        if (FSaveSize) {
            // Right is not the real screen edge but left plus the unscaled width: left 100 and
            // width 1200 at factor 1.5 store 900. Without the position it is the plain width, 800.
            s.setValue(QStringLiteral("Right"), QString::number(FSavePosition ? bounds.left() + width : width));
            s.setValue(QStringLiteral("Bottom"), QString::number(FSavePosition ? bounds.top() + height : height));
            s.setValue(QStringLiteral("Maximized"), Flag(maximized));
        }
        s.endGroup();
        // QSettings may write later by itself; sync forces it now, so that status can report a
        // failure.
        s.sync();
        if (s.status() != QSettings::NoError) {
            const QString message =
                QStringLiteral("Die Fensterposition konnte nicht in die Datei %1 geschrieben werden.")
                    .arg(QDir::toNativeSeparators(file.absoluteFilePath()));
            qCWarning(lcUi) << message;
            Q_EMIT OnError(message);
        }
    }
    // Also sent after OnError, so it does not prove that the file was written.
    Q_EMIT OnSaved();
}

void TFormSize::Load()
{
    if (!FForm || FSaveName.isEmpty() || FSaveKey.isEmpty()) {
        // Receivers waiting for OnLoaded are told even when there is nothing to read.
        Q_EMIT OnLoaded();
        return;
    }
    const QRect current(FForm->pos(), FForm->size());
    // The current geometry is the default for values missing from the file.
    int left = current.left();
    int top = current.top();
    int right = current.left() + current.width();
    int bottom = current.top() + current.height();
    bool maximized = FForm->isMaximized();
    bool found = false;
    {
        QSettings s(FilePath(), QSettings::IniFormat);
        s.beginGroup(GroupName());
        if (FSavePosition) {
            found = s.contains(QStringLiteral("Left"));
            left = ReadInt(s, QStringLiteral("Left"), left);
            top = ReadInt(s, QStringLiteral("Top"), top);
        }
        if (FSaveSize) {
            // Once the size is saved, Right alone decides whether stored values count as found;
            // Left decides only when position is saved without size.
            found = s.contains(QStringLiteral("Right"));
            if (FSavePosition) {
                right = ReadInt(s, QStringLiteral("Right"), right);
                bottom = ReadInt(s, QStringLiteral("Bottom"), bottom);
            } else {
                // Here Right holds a plain width and has to be added to the present left edge: 50
                // + 800 = 850.
                right = left + ReadInt(s, QStringLiteral("Right"), current.width());
                bottom = top + ReadInt(s, QStringLiteral("Bottom"), current.height());
            }
        } else {
            right = left + current.width();
            bottom = top + current.height();
        }
        maximized = ReadFlag(s, QStringLiteral("Maximized"), maximized);
        s.endGroup();
    }

    // Keep the window on the desktop.
    if (const QScreen *primary = QGuiApplication::primaryScreen()) {
        const QRect desktop = primary->virtualGeometry();
        // Left plus width, because QRect::right is one pixel less; right and bottom are exclusive
        // throughout this method.
        const int desktopRight = desktop.left() + desktop.width();
        const int desktopBottom = desktop.top() + desktop.height();
        // Shifts instead of shrinking: with a desktop ending at 1920, 1700 to 2500 becomes 1120 to
        // 1920. The left edge is checked afterwards, so a rectangle wider than the desktop keeps
        // its left edge visible.
        if (!maximized && right > desktopRight) {
            left -= right - desktopRight;
            right = desktopRight;
        }
        if (left < desktop.left()) {
            right += desktop.left() - left;
            left = desktop.left();
        }
        if (!maximized && bottom > desktopBottom) {
            top -= bottom - desktopBottom;
            bottom = desktopBottom;
        }
        if (top < desktop.top()) {
            bottom += desktop.top() - top;
            top = desktop.top();
        }
    }
    QRect rect(QPoint(left, top), QSize(right - left, bottom - top));
    if (maximized) {
        // The area of the nearest screen replaces the rectangle, so the move below brings the
        // window to that screen before it is maximized.
        if (const QScreen *s = ScreenNearest(rect.center()))
            rect = s->geometry();
    }
    if (found) {
        // Taken at the target, whose screen may scale differently from the present one: a stored
        // width of 800 becomes 1200 at 1.5.
        const double f = ScaleAt(rect);
        FForm->move(rect.topLeft());
        FForm->resize(RoundEven(rect.width() * f), RoundEven(rect.height() * f));
    }
    if (maximized)
        FForm->setWindowState(FForm->windowState() | Qt::WindowMaximized);
    Q_EMIT OnLoaded();
}

bool TFormSize::eventFilter(QObject *watched, QEvent *event)
{
    // Loads once per object, so a window that is hidden and shown again stays where the user left
    // it. The filter runs before the form's own showEvent.
    if (watched == FForm && event->type() == QEvent::Show && !FLoadedOnce && (FSavePosition || FSaveSize)) {
        FLoadedOnce = true;
        Load();
    }
    // The window goes away (closed, hidden, or destroyed while shown, which hides it first): keep where it was.
    if (watched == FForm && event->type() == QEvent::Hide && !event->spontaneous())
        Save();
    return QObject::eventFilter(watched, event);
}

} // namespace kivo
