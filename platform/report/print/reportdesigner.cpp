#include "platform/report/print/reportdesigner.h"

#include "platform/report/report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo::report {

namespace {
// What a tree item stands for: a band (by a path of indices) or an element in it.
constexpr int kBandRole = Qt::UserRole;
constexpr int kElementRole = Qt::UserRole + 1;
constexpr int kPipelineRole = Qt::UserRole + 2;

struct BandRef
{
    QString name;
    TBand *band;
    QString pipeline;
};

void collect(QList<BandRef> &out, TSection &s, const QString &prefix)
{
    const QString p = prefix + s.pipeline;
    out.append({p + u": Kopf"_s, &s.header, s.pipeline});
    for (TGroup &g : s.groups) {
        out.append({p + u": Gruppenkopf "_s + g.field, &g.header, s.pipeline});
        out.append({p + u": Gruppenfuß "_s + g.field, &g.footer, s.pipeline});
    }
    out.append({p + u": Detail"_s, &s.detail, s.pipeline});
    for (TSection &c : s.children)
        collect(out, c, p + u" › "_s);
    out.append({p + u": Fuß"_s, &s.footer, s.pipeline});
}

QList<BandRef> bands(TReportTemplate &t)
{
    QList<BandRef> out{{u"Titel"_s, &t.title, {}}, {u"Seitenkopf"_s, &t.pageHeader, {}}};
    for (TSection &s : t.sections)
        collect(out, s, {});
    out.append({u"Zusammenfassung"_s, &t.summary, {}});
    out.append({u"Seitenfuß"_s, &t.pageFooter, {}});
    return out;
}
} // namespace

TReportDesigner::TReportDesigner(const TReportTemplate &Template, QList<TReportPipeline *> Pipelines,
                                 QWidget *parent)
    : QDialog(parent), FTemplate(Template), FPipelines(std::move(Pipelines))
{
    setObjectName(u"ReportDesigner"_s);
    resize(1100, 700);
    auto *layout = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    FSplit = split;
    layout->addWidget(split, 1);

    tvBands = new QTreeWidget(split);
    tvBands->setObjectName(u"tvBands"_s);
    tvBands->setHeaderLabel(u"Bereiche und Elemente"_s);

    auto *scroll = new QScrollArea(split);
    lblPage = new QLabel(scroll);
    lblPage->setObjectName(u"lblPage"_s);
    lblPage->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    scroll->setWidget(lblPage);
    scroll->setWidgetResizable(true);

    auto *right = new QWidget(split);
    auto *rl = new QVBoxLayout(right);
    tvFields = new QTreeWidget(right);
    tvFields->setObjectName(u"tvFields"_s);
    tvFields->setHeaderLabel(u"Daten"_s);
    for (TReportPipeline *p : FPipelines) {
        if (!p->Visible)
            continue;
        auto *item = new QTreeWidgetItem(tvFields, {p->UserName()});
        for (const TPipelineField &f : p->Fields()) {
            auto *fi = new QTreeWidgetItem(item, {f.shown()});
            fi->setData(0, kPipelineRole, p->UserName());
        }
    }
    rl->addWidget(tvFields, 1);
    auto *props = new QFormLayout;
    auto spin = [right](double max) {
        auto *s = new QDoubleSpinBox(right);
        s->setRange(0, max);
        s->setDecimals(1);
        s->setSuffix(u" mm"_s);
        return s;
    };
    edText = new QLineEdit(right);
    edField = new QLineEdit(right);
    edField->setReadOnly(true);
    edFormat = new QLineEdit(right);
    edX = spin(1000);
    edY = spin(1000);
    edW = spin(1000);
    edH = spin(1000);
    edFontSize = new QDoubleSpinBox(right);
    edFontSize->setRange(4, 72);
    cbBold = new QCheckBox(u"fett"_s, right);
    cbAlign = new QComboBox(right);
    cbAlign->addItems({u"links"_s, u"zentriert"_s, u"rechts"_s});
    props->addRow(u"Text"_s, edText);
    props->addRow(u"Feld"_s, edField);
    props->addRow(u"Format"_s, edFormat);
    props->addRow(u"Links"_s, edX);
    props->addRow(u"Oben"_s, edY);
    props->addRow(u"Breite"_s, edW);
    props->addRow(u"Höhe"_s, edH);
    props->addRow(u"Schriftgröße"_s, edFontSize);
    props->addRow(QString(), cbBold);
    props->addRow(u"Ausrichtung"_s, cbAlign);
    rl->addLayout(props);
    split->setSizes({280, 520, 300});

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    QPushButton *addField = button(u"Feld einfügen"_s, "btnAddField");
    QPushButton *addLabel = button(u"Text einfügen"_s, "btnAddLabel");
    QPushButton *del = button(u"Element löschen"_s, "btnDelete");
    lblStatus = new QLabel(this);
    buttons->addWidget(lblStatus, 1);
    QPushButton *save = button(u"Speichern unter …"_s, "btnSaveAs");
    QPushButton *close = button(u"Schließen"_s, "btnClose");
    layout->addLayout(buttons);

    connect(tvBands, &QTreeWidget::currentItemChanged, this, [this] { ShowElement(); });
    for (QLineEdit *e : {edText, edFormat})
        connect(e, &QLineEdit::editingFinished, this, [this] { StoreElement(); });
    for (QDoubleSpinBox *s : {edX, edY, edW, edH, edFontSize})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { StoreElement(); });
    connect(cbBold, &QCheckBox::toggled, this, [this] { StoreElement(); });
    connect(cbAlign, &QComboBox::currentIndexChanged, this, [this] { StoreElement(); });
    connect(addField, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem *f = tvFields->currentItem();
        if (!f || !f->parent() || !AddField(f->data(0, kPipelineRole).toString(), f->text(0)))
            lblStatus->setText(u"Wählen Sie ein Feld und einen Bereich seiner Daten."_s);
    });
    connect(addLabel, &QPushButton::clicked, this, [this] { AddLabel(u"Text"_s); });
    connect(del, &QPushButton::clicked, this, &TReportDesigner::DeleteSelected);
    connect(save, &QPushButton::clicked, this, [this] {
        const QString name = AskName ? AskName(FTemplate.name)
                                     : QInputDialog::getText(this, u"Speichern unter"_s, u"Name der Vorlage:"_s,
                                                             QLineEdit::Normal, FTemplate.name);
        QString error;
        if (!name.isEmpty() && !Save(name, &error))
            lblStatus->setText(error);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    RebuildTree();
    Redraw();
}

void TReportDesigner::showEvent(QShowEvent *e)
{
    if (!SettingsFile.isEmpty()) {
        QSettings ini(SettingsFile, QSettings::IniFormat);
        restoreGeometry(ini.value(u"Designer/Geometry"_s).toByteArray());
        FSplit->restoreState(ini.value(u"Designer/Panes"_s).toByteArray());
    }
    QDialog::showEvent(e);
}

void TReportDesigner::done(int r)
{
    if (!SettingsFile.isEmpty()) {
        QSettings ini(SettingsFile, QSettings::IniFormat);
        ini.setValue(u"Designer/Geometry"_s, saveGeometry());
        ini.setValue(u"Designer/Panes"_s, FSplit->saveState());
    }
    QDialog::done(r);
}

bool TReportDesigner::Save(const QString &Name, QString *Error)
{
    TReportTemplate t = FTemplate;
    t.name = Name;
    if (!OnSave || !OnSave(Name, t, Error))
        return false;
    FTemplate.name = Name;
    FSavedName = Name;
    lblStatus->setText(u"Gespeichert als „%1“."_s.arg(Name));
    return true;
}

void TReportDesigner::RebuildTree()
{
    FFilling = true;
    tvBands->clear();
    const QList<BandRef> all = bands(FTemplate);
    for (int b = 0; b < all.size(); ++b) {
        auto *item = new QTreeWidgetItem(tvBands, {all[b].name});
        item->setData(0, kBandRole, b);
        item->setData(0, kElementRole, -1);
        for (int e = 0; e < all[b].band->elements.size(); ++e) {
            const TElement &el = all[b].band->elements[e];
            const QString what = el.pipeline.isEmpty() ? el.text : el.pipeline + u'.' + el.field;
            auto *ei = new QTreeWidgetItem(item, {ElementKindName(el.kind) + u": "_s + what});
            ei->setData(0, kBandRole, b);
            ei->setData(0, kElementRole, e);
        }
    }
    tvBands->expandAll();
    FFilling = false;
}

void TReportDesigner::Redraw()
{
    TReport r;
    r.SetTemplate(FTemplate);
    for (TReportPipeline *p : FPipelines)
        r.AddPipeline(p);
    QString error;
    if (!r.Layout(&error) || r.Pages().isEmpty()) {
        lblPage->setText(error);
        return;
    }
    const QSizeF mm = r.Pages().first().size;
    const double scale = 3; // pixels per mm on screen
    QImage img(int(mm.width() * scale), int(qMin(mm.height(), 600.0) * scale), QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setDotsPerMeterX(int(scale * 1000));
    img.setDotsPerMeterY(int(scale * 1000));
    {
        QPainter p(&img);
        // the page at its own proportions, cut to the image
        QImage full(int(mm.width() * scale), int(mm.height() * scale), QImage::Format_RGB32);
        full.fill(Qt::white);
        full.setDotsPerMeterX(int(scale * 1000));
        full.setDotsPerMeterY(int(scale * 1000));
        QPainter fp(&full);
        r.Paint(fp, 0);
        fp.end();
        p.drawImage(0, 0, full);
        p.setPen(Qt::lightGray);
        p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    }
    lblPage->setPixmap(QPixmap::fromImage(img));
}

TBand *TReportDesigner::SelectedBand(QString *Pipeline)
{
    QTreeWidgetItem *item = tvBands->currentItem();
    if (!item)
        return nullptr;
    QList<BandRef> all = bands(FTemplate);
    const int b = item->data(0, kBandRole).toInt();
    if (b < 0 || b >= all.size())
        return nullptr;
    if (Pipeline)
        *Pipeline = all[b].pipeline;
    return all[b].band;
}

TElement *TReportDesigner::SelectedElement()
{
    QTreeWidgetItem *item = tvBands->currentItem();
    TBand *band = SelectedBand();
    if (!item || !band)
        return nullptr;
    const int e = item->data(0, kElementRole).toInt();
    return e >= 0 && e < band->elements.size() ? &band->elements[e] : nullptr;
}

void TReportDesigner::ShowElement()
{
    if (FFilling)
        return;
    const TElement *e = SelectedElement();
    FFilling = true;
    edText->setText(e ? e->text : QString());
    edField->setText(e ? e->pipeline + u'.' + e->field : QString());
    edFormat->setText(e ? e->format : QString());
    edX->setValue(e ? e->rect.x() : 0);
    edY->setValue(e ? e->rect.y() : 0);
    edW->setValue(e ? e->rect.width() : 0);
    edH->setValue(e ? e->rect.height() : 0);
    edFontSize->setValue(e ? e->font.size : 9);
    cbBold->setChecked(e && e->font.bold);
    cbAlign->setCurrentIndex(e ? int(e->align) : 0);
    FFilling = false;
}

void TReportDesigner::StoreElement()
{
    if (FFilling)
        return;
    TElement *e = SelectedElement();
    if (!e)
        return;
    e->text = edText->text();
    e->format = edFormat->text();
    e->rect = QRectF(edX->value(), edY->value(), edW->value(), edH->value());
    e->font.size = edFontSize->value();
    e->font.bold = cbBold->isChecked();
    e->align = HAlign(cbAlign->currentIndex());
    Redraw();
}

bool TReportDesigner::AddField(const QString &Pipeline, const QString &Field)
{
    QString bandPipeline;
    TBand *band = SelectedBand(&bandPipeline);
    if (!band) {
        for (TSection &s : FTemplate.sections)
            if (s.pipeline == Pipeline)
                band = &s.detail;
    }
    if (!band) {
        // a new section on the pipeline
        TSection &s = FTemplate.sections.emplace_back();
        s.pipeline = Pipeline;
        s.detail.height = 5;
        band = &FTemplate.sections.last().detail;
    }
    double x = 0;
    for (const TElement &e : band->elements)
        x = qMax(x, e.rect.right() + 1);
    band->elements << TElement::makeField(Pipeline, Field, QRectF(x, 0, 30, 4));
    band->height = qMax(band->height, 5.0);
    RebuildTree();
    Redraw();
    return true;
}

void TReportDesigner::AddLabel(const QString &Text)
{
    TBand *band = SelectedBand();
    if (!band)
        band = &FTemplate.title;
    band->elements << TElement::makeLabel(Text, QRectF(0, 0, 30, 4));
    band->height = qMax(band->height, 5.0);
    RebuildTree();
    Redraw();
}

void TReportDesigner::DeleteSelected()
{
    TBand *band = SelectedBand();
    QTreeWidgetItem *item = tvBands->currentItem();
    if (!band || !item)
        return;
    const int e = item->data(0, kElementRole).toInt();
    if (e < 0 || e >= band->elements.size())
        return;
    band->elements.removeAt(e);
    RebuildTree();
    Redraw();
}

} // namespace kivo::report
