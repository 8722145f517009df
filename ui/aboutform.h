#pragma once
// TfrmAbout: the about box with the program's version, the maker's contact page and the change history.
#include <QDialog>

class QLabel;

namespace kivo {

class TVEXAInfoPanel;
class TVEXAPageControl;
class TVEXAToolPanel;
class TVEXAToolbutton;

class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    // Addresses of the maker's pages.
    static QString ChangelogAddress();

    TVEXAInfoPanel *pnlMain = nullptr;
    TVEXAPageControl *pAbout = nullptr;
    QWidget *pInfo = nullptr;
    QWidget *pContact = nullptr;
    QLabel *lblVersionInfo = nullptr;
    QLabel *lblCopyright = nullptr;
    QLabel *lbl1 = nullptr;
    QLabel *lblDeveloper = nullptr;
    QLabel *lblContact = nullptr;
    TVEXAToolPanel *pnlTools = nullptr;
    TVEXAToolbutton *btnChangelog = nullptr;
    TVEXAToolbutton *btnCancel = nullptr;

    void btnChangelogClick();
    void btnCancelClick();
    void pAboutChange(int Index);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    bool FormKeyDown(int Key);
};

} // namespace kivo
