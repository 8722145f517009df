#pragma once
// TfrmManagerMain: the welcome page of the manager area. It lists the manager functions the logged-in user may
// use (rights of module 10500, read anew at every activation) and starts none of them; the functions are chosen
// in the sales window's own module list, whose items carry the same tags.

#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace kivo {

class TDM1;
class TVEXAInfoPanel;

class TfrmManagerMain : public QWidget
{
    Q_OBJECT
public:
    // The right module of the manager functions.
    static constexpr qint32 kManagerModule = 10500;

    explicit TfrmManagerMain(TDM1 &DataModule, QWidget *Parent = nullptr);

    void FormActivate(QObject *Sender);
    void FormDeactivate(QObject *Sender);
    // Shows each item by the user's rights ("Protokoll" only in a debug build).
    void ShowFunctions();
    // Whether the program's version carries the debug flag (tools::IsDebugBuild, read when the page is made).
    bool DebugBuild = false;

    QWidget *pnlMain = nullptr;
    TVEXAInfoPanel *pnlInfo = nullptr;
    QLabel *Label1 = nullptr;
    QListWidget *mManagerFunctionList = nullptr;
    QListWidgetItem *miAccounting = nullptr;
    QListWidgetItem *miCashCheck = nullptr;
    QListWidgetItem *miPosReportX = nullptr;
    QListWidgetItem *miPosReportZ = nullptr;
    QListWidgetItem *miPosReport = nullptr;
    QListWidgetItem *miProtokoll = nullptr;

private:
    TDM1 &DM;
};

} // namespace kivo
