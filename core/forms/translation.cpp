#include "core/forms/translation.h"

#include "core/texts/languagefile.h"
#include "core/texts/plainmessage.h"
#include "core/texts/textslog.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaProperty>
#include <QMultiHash>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include <memory>

namespace kivo {

namespace {

std::unique_ptr<TTranslation> &instance()
{
    static std::unique_ptr<TTranslation> translation;
    return translation;
}

// Sets a declared, writable text property; dynamic properties are not created. False when there is none.
bool setDeclaredText(QObject *object, const char *name, const QString &text)
{
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0)
        return false;
    QMetaProperty property = meta->property(index);
    if (!property.isWritable() || property.metaType().id() != QMetaType::QString)
        return false;
    property.write(object, text);
    return true;
}

void setColumnHeaders(QAbstractItemView *view, const QString &header)
{
    QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const QStringList headers = SplitCommaText(header);
    for (int i = 0; i < headers.size() && i < model->columnCount(); ++i)
        model->setHeaderData(i, Qt::Horizontal, headers.at(i), Qt::DisplayRole);
}

using BuddyLabels = QMultiHash<const QWidget *, QLabel *>;

void apply(QObject *object, const TTranslationResult &row, const BuddyLabels &buddies)
{
    if (auto *action = qobject_cast<QAction *>(object)) {
        action->setText(row.Caption);
        return;
    }
    if (auto *menu = qobject_cast<QMenu *>(object)) {
        menu->setTitle(row.Caption);
        return;
    }
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return;
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        if (qobject_cast<QCheckBox *>(button) && !setDeclaredText(button, "caption", row.Caption))
            button->setText(row.Caption);
        return; // push, tool and radio buttons keep their texts
    }

    // Edit field with a label: its own label property, else the labels whose buddy it is.
    if (!setDeclaredText(widget, "labelCaption", row.Caption))
        for (auto it = buddies.find(widget); it != buddies.end() && it.key() == widget; ++it)
            it.value()->setText(row.Caption);

    // Our controls with a caption (labels, group boxes, panels with a caption bar) declare it as a property;
    // it takes the place of the plain Qt text.
    if (!setDeclaredText(widget, "caption", row.Caption)) {
        if (auto *group = qobject_cast<QGroupBox *>(widget))
            group->setTitle(row.Caption);
        if (auto *label = qobject_cast<QLabel *>(widget))
            label->setText(row.Caption);
    }

    // Tab page (also the pages of the pager): the page sits in the tab widget's stack.
    if (auto *stack = qobject_cast<QStackedWidget *>(widget->parentWidget()))
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget())) {
            const int index = tabs->indexOf(widget);
            if (index >= 0)
                tabs->setTabText(index, row.Caption);
        }

    if (qobject_cast<QTableView *>(widget) || qobject_cast<QTreeView *>(widget))
        setColumnHeaders(static_cast<QAbstractItemView *>(widget), row.Header);
}

} // namespace

TTranslation *TTranslation::GetInstance(QWidget *Form)
{
    std::unique_ptr<TTranslation> &translation = instance();
    if (!translation) {
        translation.reset(new TTranslation);
        TLanguageFile::Activate(QCoreApplication::applicationDirPath());
    }
    translation->FFormHandle = Form;
    return translation.get();
}

void TTranslation::ReleaseInstance()
{
    instance().reset();
    TLanguageFile::Release();
}

void TTranslation::Translate()
{
    TLanguageFile *file = TLanguageFile::Instance();
    QWidget *form = FFormHandle;
    if (!file || !file->IsOpen() || !form)
        return;
    const QString formName = form->objectName();
    if (!IsTableIdentifier(formName)) {
        qCWarning(lcTexts) << "form name" << formName << "is no table name; the form is not translated";
        return;
    }
    if (!file->HasTable(formName))
        return; // never translated: the form keeps its German texts

    BuddyLabels buddies;
    const QList<QLabel *> labels = form->findChildren<QLabel *>();
    for (QLabel *label : labels)
        if (label->buddy())
            buddies.insert(label->buddy(), label);

    const QList<QObject *> components = form->findChildren<QObject *>();
    TTranslationResult row;
    QString error;
    for (QObject *component : components) {
        // Unnamed objects and the inner parts Qt names itself ("qt_...") have no rows.
        const QString name = component->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        switch (file->LookupComponent(formName, name, row, error)) {
        case TLanguageFile::TLookup::Found:
            apply(component, row, buddies);
            break;
        case TLanguageFile::TLookup::Missing:
            break;
        case TLanguageFile::TLookup::Failed:
            ShowPlainMessage(error);
            return;
        }
    }
}

void InstallPlainMessageBox()
{
    SetPlainMessageHandler([](const QString &text) {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), shown, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    });
}

} // namespace kivo
