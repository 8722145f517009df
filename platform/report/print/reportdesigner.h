#pragma once
// TReportDesigner: the small template designer. It shows the template's bands and elements as a tree, the first
// page as the data make it, the offered pipelines with their fields (aliases where there are), and the selected
// element's properties. Fields are added from the pipeline list, labels and lines by button. No scripting.
// Saving goes through OnSave (the caller's store); a name under which a foreign template lies is refused there,
// so such a template is only ever saved under a new name.

#include "platform/report/pipeline.h"
#include "platform/report/reporttemplate.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;
class QSplitter;

namespace kivo::report {

class TReportDesigner : public QDialog
{
    Q_OBJECT
public:
    TReportDesigner(const TReportTemplate &Template, QList<TReportPipeline *> Pipelines, QWidget *parent = nullptr);

    const TReportTemplate &Template() const { return FTemplate; }
    // The name saved last (empty: nothing saved).
    const QString &SavedName() const { return FSavedName; }

    std::function<bool(const QString &Name, const TReportTemplate &, QString *Error)> OnSave;
    // Asks for the new name; tests answer it.
    std::function<QString(const QString &Current)> AskName;
    QStringList ExistingNames;
    // An INI file where the designer keeps its window size and panes (empty: none).
    QString SettingsFile;

    bool Save(const QString &Name, QString *Error);
    // Adds a field of the pipeline list's current entry to the selected band (the detail band of its section
    // when no band is selected); false when nothing fits.
    bool AddField(const QString &Pipeline, const QString &Field);
    void AddLabel(const QString &Text);
    void DeleteSelected();

    QTreeWidget *tvBands = nullptr;
    QTreeWidget *tvFields = nullptr;
    QLabel *lblPage = nullptr;
    QLineEdit *edText = nullptr, *edField = nullptr, *edFormat = nullptr;
    QDoubleSpinBox *edX = nullptr, *edY = nullptr, *edW = nullptr, *edH = nullptr, *edFontSize = nullptr;
    QCheckBox *cbBold = nullptr;
    QComboBox *cbAlign = nullptr;
    QLabel *lblStatus = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void RebuildTree();
    void Redraw();
    void ShowElement();
    void StoreElement();
    TBand *SelectedBand(QString *Pipeline = nullptr);
    TElement *SelectedElement();

    TReportTemplate FTemplate;
    QList<TReportPipeline *> FPipelines;
    QString FSavedName;
    bool FFilling = false;
    QSplitter *FSplit = nullptr;
};

} // namespace kivo::report
