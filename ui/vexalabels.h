#pragma once
// Labels of the till: TVEXALabel (padding blanks, border lines, a caption that acts like a link under the
// mouse) and TVEXATimerLabel (an info line that hides itself after a while).
#include "ui/vexabutton.h"

#include <QLabel>
#include <QTimer>

namespace kivo {

class TVEXALabel : public QLabel
{
    Q_OBJECT
    // The translation of a form sets the caption, so that the padding stays.
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
    explicit TVEXALabel(QWidget *parent = nullptr);
    TVEXALabel(const QString &caption, QWidget *parent = nullptr);

    // The caption as set; text() is the caption as shown, with its padding.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    // Clears the caption.
    void ValueReset();

    void SetAlignment(Qt::Alignment alignment);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);

    int WhiteSpaces() const { return FWhiteSpaces; }
    void SetWhiteSpaces(int value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor value);
    bool Border() const { return FBorder; }
    void SetBorder(bool value);
    TVEXABorderLine BorderLines() const { return FBorderLines; }
    void SetBorderLines(TVEXABorderLine value);
    int BorderLinesWidth() const { return FBorderLinesWidth; }
    void SetBorderLinesWidth(int value);
    bool CaptionLink() const { return FCaptionLink; }
    void SetCaptionLink(bool value) { FCaptionLink = value; }
    TColor CaptionLinkColor() const { return FCaptionLinkColor; }
    void SetCaptionLinkColor(TColor value) { FCaptionLinkColor = value; }

    // The caption with the padding that WhiteSpaces gives for the alignment.
    static QString PaddedText(const QString &caption, int whiteSpaces, Qt::Alignment alignment, bool framed);

    // The rectangle the caption text takes inside the label (where the link reacts).
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void UpdateText();
    void SetLinkLook(bool on);

    QString FCaption;
    bool FAutoSize = false;
    int FWhiteSpaces = 0;
    TColor FBorderColor = clSilver;
    bool FBorder = false;
    TVEXABorderLine FBorderLines = TVEXABorderLine::blNone;
    int FBorderLinesWidth = 1;
    bool FCaptionLink = false;
    TColor FCaptionLinkColor = clBlue;
    // What the link look replaced, restored when the mouse leaves.
    QColor FSavedColor;
    bool FHasSavedColor = false;
    Qt::CursorShape FSavedCursor = Qt::ArrowCursor;
    bool FHasSavedCursor = false;
    bool FLinkShown = false;
};

class TVEXATimerLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TVEXATimerLabel(QWidget *parent = nullptr);

    int Timerinterval() const { return FTimer.interval(); }
    void SetTimerinterval(int milliseconds) { FTimer.setInterval(milliseconds); }

    // Shows the label with the text for one timer interval. Ignored while it is showing. An empty text shows
    // the caption the label had before the last text was given.
    void Show(const QString &text);
    bool IsShowing() const { return FTimer.isActive(); }

private:
    void TimerFired();

    QTimer FTimer;
    QString FKeptCaption;
    bool FHasKeptCaption = false;
};

} // namespace kivo
