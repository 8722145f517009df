#pragma once
// The frame every manager page is built in: its main panel pnlMain, which fills the form and which the sales
// window borrows onto its manager page, and in it the info panel pnlInfo with the page's headline. The page lays
// its controls into pnlInfo below the header (Info->HeaderHeight()) and may add rows below it to MainLayout.

#include <QString>

class QVBoxLayout;
class QWidget;

namespace kivo {

class TVEXAInfoPanel;

struct TManagerPanel
{
    QWidget *Main = nullptr;
    TVEXAInfoPanel *Info = nullptr;
    QVBoxLayout *MainLayout = nullptr;
};

TManagerPanel BuildManagerPanel(QWidget &Form, const QString &Headline);

} // namespace kivo
