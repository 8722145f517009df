#pragma once
// TfrmWarten: the wait window. It stays on top while a long step runs and says what is being done; the caller
// sets lblInfo, shows it, runs the step and closes it afterwards, also when the step fails (TWartenScope
// does all of that).
#include <QDialog>

namespace kivo {

class TVEXAInfoPanel;
class TVEXALabel;

class TfrmWarten : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmWarten(QWidget *parent = nullptr);

    // Sets the info text, shows the window without waiting and paints it at once.
    void ShowInfo(const QString &Text);

    TVEXAInfoPanel *pnlMain = nullptr;
    TVEXALabel *lblInfo = nullptr;

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormClose();
};

// Shows a wait window for the lifetime of the scope: the given one, or a window of its own when there is
// none, and closes it when the scope ends, however it ends.
class TWartenScope
{
public:
    TWartenScope(TfrmWarten *Window, const QString &Text, QWidget *Parent = nullptr);
    ~TWartenScope();
    TWartenScope(const TWartenScope &) = delete;
    TWartenScope &operator=(const TWartenScope &) = delete;

    TfrmWarten *Window() const { return FWindow; }

private:
    TfrmWarten *FWindow = nullptr;
    bool FOwned = false;
};

} // namespace kivo
