/*
 * Builds a fixed-size about dialog with a header, an info page, a contact page and a button bar,
 * and refreshes its changing texts each time it is shown. The constructor creates the widgets,
 * connects the signals and finally installs the dialog as event filter on its children. From then
 * on keys go through one handler, whether they arrive at a child or at the dialog itself. The page
 * in front is shared state: it decides whether the change history button is visible and whether
 * F12 opens the history.
 */
#include "ui/aboutform.h"

#include "ui/tools/kivo_tools.h"
#include "ui/vexabutton.h"
#include "ui/vexapagecontrol.h"
#include "ui/vexapanels.h"
#include "ui/vexapictures.h"

#include <QDate>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The maker's pages.
const QString kWeb = QStringLiteral("https://www.kivo-office.de");
const QString kMail = QStringLiteral("support@kivo-office.de");
const QString kForum = QStringLiteral("https://forum.kivo-office.de");
const QString kBugReport = QStringLiteral("https://www.kivo-office.de/fehler-melden");
const QString kChangelog = QStringLiteral("https://www.kivo-office.de/kasse/aenderungshistorie");

// Serves both as the label's first text and as the prefix from which the full version line is
// rebuilt at each show.
const QString kVersionDesign = QStringLiteral("Version");

// The parent owns the label. Plain text format keeps Qt from reading markup into a caption, and
// the font is changed on a copy because font() gives read-only access.
QLabel *Caption(const QString &text, QWidget *parent, bool bold = false)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

} // namespace

QString TfrmAbout::ChangelogAddress()
{
    return kChangelog;
}

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Über KIVO-Kasse"));
    // This replaces the flags QDialog had set. CustomizeWindowHint drops the default decorations,
    // so only the title and close button named here are requested.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // With no margins or spacing, the header's 60 and the button bar's 40 pixels leave 289 of the
    // 389 for the pages.
    setFixedSize(521, 389);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlMain = new TVEXAInfoPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setFixedHeight(60);
    pnlMain->SetHeadline(QStringLiteral("KIVO-Kasse"));
    pnlMain->SetHeadtext(QStringLiteral("Die Kasse zu Kivo-Office"));
    pnlMain->SetHeaderPicture(VexaPicture(TVEXAPicture::Logo).pixmap(48, 48));
    layout->addWidget(pnlMain);

    pAbout = new TVEXAPageControl(this);
    pAbout->setObjectName(QStringLiteral("pAbout"));
    layout->addWidget(pAbout, 1);

    // The page is created without a parent because addTab hands it over to the page control.
    pInfo = new QWidget;
    pInfo->setObjectName(QStringLiteral("pInfo"));
    auto *grid = new QGridLayout(pInfo);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    lblVersionInfo = Caption(kVersionDesign, pInfo, true);
    lblVersionInfo->setObjectName(QStringLiteral("lblVersionInfo"));
    lblCopyright = Caption(QStringLiteral("Copyright"), pInfo);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
    lbl1 = Caption(QStringLiteral("Entwickler"), pInfo, true);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lblDeveloper = Caption(QString(), pInfo);
    lblDeveloper->setObjectName(QStringLiteral("lblDeveloper"));
    lblDeveloper->setWordWrap(true);
    grid->addWidget(lblVersionInfo, 0, 0, 1, 2);
    grid->addWidget(lblCopyright, 1, 0, 1, 2);
    grid->addWidget(lbl1, 2, 0, Qt::AlignTop);
    grid->addWidget(lblDeveloper, 2, 1);
    grid->setColumnStretch(1, 1);
    // Row 3 is empty and takes the spare height, which keeps the captions together at the top.
    grid->setRowStretch(3, 1);
    pAbout->addTab(pInfo, QStringLiteral("Info"));

    pContact = new QWidget;
    pContact->setObjectName(QStringLiteral("pContact"));
    auto *contact = new QGridLayout(pContact);
    contact->setContentsMargins(24, 20, 24, 20);
    auto *logo = new QLabel(pContact);
    logo->setPixmap(VexaPicture(TVEXAPicture::Logo).pixmap(64, 64));
    contact->addWidget(logo, 0, 0, Qt::AlignTop);
    lblContact = new QLabel(pContact);
    lblContact->setObjectName(QStringLiteral("lblContact"));
    lblContact->setTextFormat(Qt::RichText);
    // The label opens a clicked link itself, so no slot is connected for the links.
    lblContact->setOpenExternalLinks(true);
    // The four addresses are filled in by a single arg call, so a percent sign inside one cannot
    // be taken for a later placeholder. Each marker occurs twice, as link target and as visible
    // text, and both places are replaced.
    lblContact->setText(QStringLiteral("<table cellspacing=\"6\">"
                                       "<tr><td><b>Internet</b></td><td><a href=\"%1\">%1</a></td></tr>"
                                       "<tr><td><b>E-Mail</b></td><td><a href=\"mailto:%2\">%2</a></td></tr>"
                                       "<tr><td><b>Forum</b></td><td><a href=\"%3\">%3</a></td></tr>"
                                       "<tr><td><b>Fehler melden</b></td><td><a href=\"%4\">%4</a></td></tr>"
                                       "</table>")
                            .arg(kWeb, kMail, kForum, kBugReport));
    contact->addWidget(lblContact, 0, 1, Qt::AlignTop);
    contact->setColumnStretch(1, 1);
    contact->setRowStretch(1, 1);
    pAbout->addTab(pContact, QStringLiteral("Kontakt"));

    pnlTools = new TVEXAToolPanel(this);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    pnlTools->setFixedHeight(40);
    btnChangelog = new TVEXAToolbutton(QStringLiteral("Änderungshistorie"));
    btnChangelog->setObjectName(QStringLiteral("btnChangelog"));
    btnCancel = new TVEXAToolbutton(QStringLiteral("Schließen"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->SetAlign(Qt::AlignRight);
    for (TVEXAToolbutton *b : {btnChangelog, btnCancel}) {
        b->setMinimumWidth(140);
        b->setFixedHeight(34);
        pnlTools->AddButton(b);
    }
    layout->addWidget(pnlTools);

    connect(btnChangelog, &QPushButton::clicked, this, &TfrmAbout::btnChangelogClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmAbout::btnCancelClick);
    // Adding the first tab already changes the current page. Connecting only now keeps
    // pAboutChange from running before btnChangelog exists.
    connect(pAbout, &QTabWidget::currentChanged, this, &TfrmAbout::pAboutChange);

    // The form sees every key first.
    const auto children = findChildren<QWidget *>();
    // This has to follow the creation of all widgets: findChildren returns those that exist at
    // this moment, at any depth, and a widget added later would not be filtered.
    for (QWidget *w : children)
        w->installEventFilter(this);
}

// The contents are brought up to date before the base class handles the event, so the dialog never
// appears with the previous page or the placeholder texts.
void TfrmAbout::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfrmAbout::FormShow()
{
    pAbout->setCurrentWidget(pInfo);
    // currentChanged is not emitted when the info page was already in front, so the button's
    // visibility is set here explicitly.
    pAboutChange(pAbout->currentIndex());
    lblVersionInfo->setText(kVersionDesign + u' ' + tools::GetAppVersion(false, true));
    // The year is read at each show, so a program left running over New Year displays the new one.
    lblCopyright->setText(QStringLiteral("Copyright © Kivo-Office ") + QString::number(QDate::currentDate().year()));
    lblDeveloper->setText(QStringLiteral("Das Entwicklerteam von Kivo-Office"));
}

void TfrmAbout::btnChangelogClick()
{
    tools::ShellExecuteOpen(kChangelog);
}

void TfrmAbout::btnCancelClick()
{
    close();
}

void TfrmAbout::pAboutChange(int Index)
{
    // For an index without a page, such as -1, widget() returns null, which differs from pInfo and
    // hides the button.
    btnChangelog->setVisible(pAbout->widget(Index) == pInfo);
}

// Returns true when the key is used up, which both callers turn into stopping its further
// delivery.
bool TfrmAbout::FormKeyDown(int Key)
{
    if (Key == Qt::Key_Escape) {
        close();
        return true;
    }
    if (Key == Qt::Key_F12) {
        if (pAbout->currentWidget() == pInfo)
            btnChangelogClick();
        // F12 counts as handled on the contact page too, although nothing opens there.
        return true;
    }
    return false;
}

// Covers keys that reach the dialog itself, since the filter is installed on its children only. A
// key the filter let through may bubble up to here and be tested again, which is harmless because
// FormKeyDown does nothing for keys it rejects.
void TfrmAbout::keyPressEvent(QKeyEvent *event)
{
    if (FormKeyDown(event->key()))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested first because the cast is valid only for key events. Returning true keeps
    // the key from the child and, as the event stays accepted, from its parents, so one press does
    // not act twice.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace kivo
