#pragma once
// The serial-number dialogs ("Seriennummern auswählen") of a receipt line whose article is kept with serial
// numbers. TfrmSerialNumbers picks numbers in stock for a sold line, and marks the numbers to take back when the
// line's quantity was lowered; TfrmSerialNumbersBack picks sold numbers for a returned line. The assignment is
// the line's set of JOURNALPOS_SERNUM rows; each number is claimed (sales/serialnumberclaim.h). The data module
// shows a dialog again and again until the line holds the numbers it needs (the sales window's
// ShowSerialNumberDialog); both instances live for the whole run.

#include "platform/db/query.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace kivo {

class TDM1;
class TDBKIVOGrid;

class TfrmSerialNumbersBase : public QDialog
{
    Q_OBJECT
public:
    ~TfrmSerialNumbersBase() override;

    qint32 SerialNumberCount() const { return FSerialNumberCount; }
    void SetSerialNumberCount(qint32 Value) { FSerialNumberCount = Value; }
    qint32 ArticleId() const { return FArticleId; }
    void SetArticleId(qint32 Value) { FArticleId = Value; }
    qint32 JournalId() const { return FJournalId; }
    void SetJournalId(qint32 Value) { FJournalId = Value; }
    qint32 JournalPosId() const { return FJournalPosId; }
    void SetJournalPosId(qint32 Value) { FJournalPosId = Value; }

    int ShowModal();
    void FormShow();
    void INIT();
    // The buttons by their Tag: 1 assign the current stock number, 2 assign until the line is complete, 3 remove
    // the current selected number, 4 remove all.
    void Move(int Tag);
    // The status bar's text (its first panel).
    QString StatusText() const;
    // Runs while the dialog is showing modally (tests drive it from here).
    std::function<void(TfrmSerialNumbersBase &)> OnShown;

    QLabel *lblHead = nullptr;
    QLabel *lblHeadText = nullptr;
    QLabel *lblArticleNumber = nullptr;
    QLabel *lblMatchcode = nullptr;
    TDBKIVOGrid *grdSerialNumbers = nullptr;
    TDBKIVOGrid *grdSelection = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnAddAll = nullptr;
    QPushButton *btnRemove = nullptr;
    QPushButton *btnRemoveAll = nullptr;
    QLineEdit *edQuickEdit = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnClose = nullptr;
    QStatusBar *StatusBar = nullptr;
    db::Query qrySerialNumbers;
    db::Query qrySelection;

protected:
    TfrmSerialNumbersBase(TDM1 &DM, bool Return, QWidget *Parent);
    // Sets the status text and the controls after every change.
    virtual void UpdateState() = 0;
    void SetStatus(const QString &Text);
    int Selected() const;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    TDM1 &DM;
    qint32 FSerialNumberCount = 0;

private:
    void OpenLists();
    bool Assign(qint32 SnumId);
    void QuickEditChanged(const QString &Text);
    void QuickEditEnter();
    bool FReturn;
    qint32 FArticleId = -1;
    qint32 FJournalId = -1;
    qint32 FJournalPosId = -1;
};

class TfrmSerialNumbers : public TfrmSerialNumbersBase
{
    Q_OBJECT
public:
    explicit TfrmSerialNumbers(TDM1 &DM, QWidget *Parent = nullptr);
    qint32 SerialNumberCountReturn() const { return FSerialNumberCountReturn; }
    // Also sets the head text that asks for the numbers to take back.
    void SetSerialNumberCountReturn(qint32 Value);

protected:
    void UpdateState() override;

private:
    qint32 FSerialNumberCountReturn = 0;
};

class TfrmSerialNumbersBack : public TfrmSerialNumbersBase
{
    Q_OBJECT
public:
    explicit TfrmSerialNumbersBack(TDM1 &DM, QWidget *Parent = nullptr);

protected:
    void UpdateState() override;
};

} // namespace kivo
