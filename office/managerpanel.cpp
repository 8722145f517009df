#include "office/managerpanel.h"

#include "ui/vexapanels.h"

#include <QVBoxLayout>

namespace kivo {

TManagerPanel BuildManagerPanel(QWidget &Form, const QString &Headline)
{
    TManagerPanel p;
    auto *outer = new QVBoxLayout(&Form);
    outer->setContentsMargins(0, 0, 0, 0);
    p.Main = new QWidget(&Form);
    p.Main->setObjectName(QStringLiteral("pnlMain"));
    outer->addWidget(p.Main);
    p.MainLayout = new QVBoxLayout(p.Main);
    p.MainLayout->setContentsMargins(0, 0, 0, 0);
    p.Info = new TVEXAInfoPanel(p.Main);
    p.Info->setObjectName(QStringLiteral("pnlInfo"));
    p.Info->SetHeadline(Headline);
    p.MainLayout->addWidget(p.Info, 1);
    return p;
}

} // namespace kivo
