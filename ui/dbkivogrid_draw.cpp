// How the data grid draws its cells (colours, status marks, search highlight, the editor of memo fields) and its
// search footer.
#include "ui/dbkivogrid.h"
#include "ui/dbkivogrid_p.h"

#include "platform/rtl/convert.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace kivo {

// =============================================================================================================
// Delegate: the grid's colours, status marks, search highlight and the editors of memo fields.

class TDBKIVOGridDelegate : public QStyledItemDelegate
{
public:
    explicit TDBKIVOGridDelegate(TDBKIVOGrid *grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        const TDBKIVOCellStyle s = FGrid->CellStyle(col, row);
        if (s.Brush.isValid())
            option->backgroundBrush = s.Brush;
        option->font.setBold(s.Bold || option->font.bold());
        option->font.setStrikeOut(s.StrikeOut);
        if (s.FontColor.isValid()) {
            option->palette.setColor(QPalette::Text, s.FontColor);
            option->palette.setColor(QPalette::HighlightedText, s.FontColor);
        }
        if (!s.DefaultDraw) {
            option->text.clear();
            option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
            option->icon = QIcon();
        } else if (FGrid->SearchHighlight() && !option->text.isEmpty()) {
            const QString needle = FGrid->SearchText();
            const Qt::CaseSensitivity cs = FGrid->SearchMatchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive;
            if (!needle.isEmpty() && option->text.contains(needle, cs)) {
                option->palette.setColor(QPalette::Text, FGrid->HighlightColor());
                option->font.setBold(true);
            }
        }
        option->textElideMode = FGrid->textElideMode();
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        if (!FGrid->cellHasStatusMark(col, row))
            return;
        const bool stadium = col == FGrid->stadiumColumn() && FGrid->StadiumColors();
        const QHash<QString, QString> *list = stadium ? FGrid->StadiumColors() : FGrid->LiefStadiumColors();
        const QString text = FGrid->Cells(col, row);
        int value = 0;
        QColor fill = Qt::white;
        if (list->contains(text) && rtl::TryStrToInt(list->value(text).trimmed(), value))
            fill = ToQColor(TColor(quint32(value)) & 0x00FFFFFF);
        const int b = FGrid->KIVOStadiumBorder();
        const QRect r = option.rect.adjusted(b, b, -b, -b);
        if (r.width() <= 0 || r.height() <= 0)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, FGrid->KIVOStadiumElipse());
        painter->setPen(QColor(0x80, 0x80, 0x80));
        painter->setBrush(fill);
        if (FGrid->KIVOStadiumElipse())
            painter->drawEllipse(r);
        else
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const db::Field *field = FGrid->GridModel()->FieldOf(index.column());
        if (field && field->DataType() == db::FieldType::Memo)
            return new QPlainTextEdit(parent);
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
            memo->setPlainText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
            model->setData(index, memo->toPlainText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    TDBKIVOGrid *FGrid;
};

QStyledItemDelegate *NewGridDelegate(TDBKIVOGrid *grid)
{
    return new TDBKIVOGridDelegate(grid);
}

// =============================================================================================================
// Search footer

TDBKIVOGridSearchFooter::TDBKIVOGridSearchFooter(TDBKIVOGrid *grid, QWidget *parent) : QWidget(parent), FGrid(grid)
{
    setObjectName(QStringLiteral("SearchFooter"));
    setAutoFillBackground(true);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(6);
    btnClose = new QPushButton(QStringLiteral("×"), this);
    btnClose->setFixedWidth(24);
    edSearch = new QLineEdit(this);
    btnNext = new QPushButton(this);
    btnPrevious = new QPushButton(this);
    cbHighlight = new QCheckBox(this);
    cbMatchCase = new QCheckBox(this);
    lay->addWidget(btnClose);
    lay->addWidget(edSearch, 1);
    lay->addWidget(btnNext);
    lay->addWidget(btnPrevious);
    lay->addWidget(cbHighlight);
    lay->addWidget(cbMatchCase);
    SetCaptions(QStringLiteral("Nächster"), QStringLiteral("Vorheriger"), QStringLiteral("Hervorheben"),
                QStringLiteral("Groß-/Kleinschreibung"));
    connect(btnNext, &QPushButton::clicked, this, [this] { Search(true); });
    connect(btnPrevious, &QPushButton::clicked, this, [this] { Search(false); });
    connect(edSearch, &QLineEdit::returnPressed, this, [this] { Search(true); });
    connect(edSearch, &QLineEdit::textChanged, this, [this] { FGrid->viewport()->update(); });
    connect(cbHighlight, &QCheckBox::toggled, this, [this] { FGrid->viewport()->update(); });
    connect(cbMatchCase, &QCheckBox::toggled, this, [this] { FGrid->viewport()->update(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { FGrid->SetSearchFooterVisible(false); });
}

void TDBKIVOGridSearchFooter::SetCaptions(const QString &next, const QString &previous, const QString &highlight,
                                          const QString &matchCase)
{
    btnNext->setText(next);
    btnPrevious->setText(previous);
    cbHighlight->setText(highlight);
    cbMatchCase->setText(matchCase);
}

void TDBKIVOGridSearchFooter::SetShowClose(bool on)
{
    btnClose->setVisible(on);
}

bool TDBKIVOGridSearchFooter::Search(bool forward)
{
    const QString needle = edSearch->text();
    TDBKIVOGridModel *m = FGrid->GridModel();
    if (needle.isEmpty() || m->rowCount() == 0)
        return false;
    const Qt::CaseSensitivity cs = cbMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int from = std::max(0, FGrid->Row() - 1);
    const int step = forward ? 1 : -1;
    for (int r = from + step; r >= 0 && r < m->rowCount(); r += step) {
        for (int c = 0; c < m->columnCount(); ++c) {
            if (FGrid->IsHiddenColumn(c + 1))
                continue;
            if (m->CellText(r, c).contains(needle, cs)) {
                const int col = FGrid->currentIndex().isValid() ? FGrid->currentIndex().column() : c;
                FGrid->setCurrentIndex(m->index(r, col));
                return true;
            }
        }
    }
    return false;
}

} // namespace kivo
