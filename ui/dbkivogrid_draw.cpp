// How the data grid draws its cells (colours, status marks, search highlight, the editor of memo fields) and its
// search footer.
#include "ui/dbkivogrid.h"
#include "ui/dbkivogrid_p.h"

#include "platform/rtl/convert.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStaticText>

#include <algorithm>

namespace kivo {

// =============================================================================================================
// Delegate: the grid's colours, status marks, search highlight and the editors of memo fields.

class TDBKIVOGridDelegate : public QStyledItemDelegate
{
public:
    // The grid is also the QObject parent, so the delegate is deleted with it and FGrid stays
    // valid as long as the delegate lives.
    explicit TDBKIVOGridDelegate(TDBKIVOGrid *grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    // The base class fills the option from the model first; the grid's own style is then laid over
    // it. The search highlight comes last and so wins over the cell's font colour.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The grid's own methods count columns and rows from 1, the model from 0: model cell (0,
        // 4) is asked for as column 5, row 1.
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        const TDBKIVOCellStyle s = FGrid->CellStyle(col, row);
        if (s.Brush.isValid())
            option->backgroundBrush = s.Brush;
        // Bold can be added here but not taken away, whereas strike-out replaces what the font
        // had.
        option->font.setBold(s.Bold || option->font.bold());
        option->font.setStrikeOut(s.StrikeOut);
        if (s.FontColor.isValid()) {
            // Both roles are set so that the cell keeps its colour when it is selected, where the
            // text is drawn with HighlightedText.
            option->palette.setColor(QPalette::Text, s.FontColor);
            option->palette.setColor(QPalette::HighlightedText, s.FontColor);
        }
        // A cell without default drawing loses its text, check box and icon but keeps its
        // background, selection and status mark.
        if (!s.DefaultDraw) {
            option->text.clear();
            option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
            option->icon = QIcon();
        } else if (FGrid->SearchHighlight() && !option->text.isEmpty()) {
            const QString needle = FGrid->SearchText();
            const Qt::CaseSensitivity cs = FGrid->SearchMatchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive;
            if (!needle.isEmpty() && option->text.contains(needle, cs)) {
                // The whole text takes the highlight colour, not just the matching part. A
                // selected cell is drawn with HighlightedText, so there the match shows by its
                // bold font alone.
                option->palette.setColor(QPalette::Text, FGrid->HighlightColor());
                option->font.setBold(true);
            }
        }
        option->textElideMode = FGrid->textElideMode();
    }

    // The cell goes first and the status mark on top of it. The mark is therefore not part of the
    // stored cell pictures and is worked out on each paint.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // False means that nothing has been painted yet, so the style can draw the complete cell.
        if (!paintPlainCell(painter, opt, style))
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const int col = index.column() + 1;
        const int row = index.row() + 1;
        if (!FGrid->cellHasStatusMark(col, row))
            return;
        // The stadium column uses its own list if one is set, otherwise the second list applies.
        // The chosen pointer is used without a null test, so cellHasStatusMark may agree only
        // where that list exists.
        const bool stadium = col == FGrid->stadiumColumn() && FGrid->StadiumColors();
        const QHash<QString, QString> *list = stadium ? FGrid->StadiumColors() : FGrid->LiefStadiumColors();
        const QString text = FGrid->Cells(col, row);
        int value = 0;
        QColor fill = Qt::white;
        // The list maps the cell's text to a colour written as a whole number. The top byte is
        // masked off, so -1 (0xFFFFFFFF) becomes 0x00FFFFFF. An unknown text or an unreadable
        // number leaves the mark white.
        if (list->contains(text) && rtl::TryStrToInt(list->value(text).trimmed(), value))
            fill = ToQColor(TColor(quint32(value)) & 0x00FFFFFF);
        const int b = FGrid->KIVOStadiumBorder();
        // The border is taken off on all four sides: a cell 20 pixels wide with a border of 3
        // leaves a mark of 14, with a border of 10 nothing, and then no mark is drawn.
        const QRect r = option.rect.adjusted(b, b, -b, -b);
        if (r.width() <= 0 || r.height() <= 0)
            return;
        // The view uses the same painter for the cells that follow, so pen, brush and render hint
        // must be put back.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, FGrid->KIVOStadiumElipse());
        painter->setPen(QColor(0x80, 0x80, 0x80));
        painter->setBrush(fill);
        // A one pixel outline makes drawRect cover one pixel more than its rectangle in width and
        // height. A mark of 14 pixels is passed as 13 to stay inside the border.
        if (FGrid->KIVOStadiumElipse())
            painter->drawEllipse(r);
        else
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        painter->restore();
    }

    // The editor's class decides how the two methods below move the data, so they need not ask for
    // the field type again. A column without a field goes to the base class.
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
            // The edit role gives the stored text without the display format, so what is edited is
            // what can be saved.
            memo->setPlainText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
            // The result is not looked at here: when the dataset refuses the value, the model
            // reports it through OnEditError. Line breaks survive, since the model strips them
            // from String fields and not from Memo fields.
            model->setData(index, memo->toPlainText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // A cell of one line of text without check box or icon, drawn as the style draws an item-view cell (its
    // background and selection, the text in the palette's colour inside the style's text margins, elided and
    // aligned, the focus frame) but from a text layout kept for the cell's text, font and width. A cell in its
    // plain state (not selected, focused, hovered or in an alternate row) on an opaque ground is kept as a
    // picture of itself, so that a repaint of the grid copies what it drew before. False for anything else (check
    // boxes, icons, wrapped or multi-line text, right-to-left, the editing state, style sheets), which the style
    // draws itself.
    bool paintPlainCell(QPainter *painter, const QStyleOptionViewItem &opt, QStyle *style) const
    {
        const QWidget *widget = opt.widget;
        // These tests must stay ahead of any painting, because after false the style draws the
        // cell from the start.
        if (opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
                            QStyleOptionViewItem::WrapText))
            return false;
        // Qt's delegate turns line feeds into line separators in the display text, hence the test
        // for both characters.
        if ((opt.state & QStyle::State_Editing) || opt.direction != Qt::LeftToRight ||
            (widget && widget->testAttribute(Qt::WA_StyleSheet)) || opt.text.contains(QChar::LineSeparator) ||
            opt.text.contains(u'\n'))
            return false;
        QColor ground;
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // A scaled or rotated painter would distort a stored picture, and a ground that is not
        // opaque would let older content show through, so both are drawn directly below.
        if (!(opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver)) &&
            !(opt.features & QStyleOptionViewItem::Alternate) && opt.rect.isValid() &&
            painter->transform().type() <= QTransform::TxTranslate && groundOf(opt, ground)) {
            // The key holds the size but not the position, so equal cells in different rows share
            // one picture. Search highlight and cell style come in through font, pen and ground,
            // so a change of them finds another picture instead of a stale one.
            const CellKey key{opt.text,
                              opt.font,
                              opt.rect.size(),
                              ground.rgba(),
                              textColor(opt).rgba(),
                              int(opt.displayAlignment),
                              int(opt.textElideMode),
                              ratio};
            auto it = FCells.constFind(key);
            if (it == FCells.constEnd()) {
                // The picture is sized in device pixels: a cell of 100 x 20 at a ratio of 1.5
                // becomes 150 x 30. Setting the ratio afterwards lets drawCell go on working in
                // the cell's own units.
                QPixmap picture((QSizeF(opt.rect.size()) * ratio).toSize());
                picture.setDevicePixelRatio(ratio);
                picture.fill(ground);
                QPainter p(&picture);
                QStyleOptionViewItem o = opt;
                // The cell is moved to the origin because the picture starts there; drawPixmap
                // puts it in its place later.
                o.rect = QRect(QPoint(0, 0), opt.rect.size());
                drawCell(&p, o, style);
                // Painting has to end before the picture is copied into the store.
                p.end();
                // Counted at four bytes per pixel: a picture of 150 x 30 takes 18000 bytes, so 466
                // of them fit into the 8 MiB and the next one empties the store.
                const qint64 bytes = qint64(picture.width()) * picture.height() * 4;
                if (FCellBytes + bytes > 8 * 1024 * 1024) {
                    // Emptying comes before the insert, so the iterator used for drawing points to
                    // the new entry. The byte count must be reset together with the store.
                    FCells.clear();
                    FCellBytes = 0;
                }
                FCellBytes += bytes;
                it = FCells.insert(key, picture);
            }
            painter->drawPixmap(opt.rect.topLeft(), *it);
            return true;
        }
        painter->save();
        // Text that is not elided can be wider than the cell; the clip keeps it out of the
        // neighbouring cells.
        painter->setClipRect(opt.rect);
        drawCell(painter, opt, style);
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect o;
            // Just the base part of the option is copied. Rectangle and state are set after it, as
            // the copy would overwrite them.
            o.QStyleOption::operator=(opt);
            o.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
            // Styles may leave the frame out when the state does not say that the focus came by
            // keyboard.
            o.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            const QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
            o.backgroundColor =
                opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &o, painter, widget);
        }
        painter->restore();
        return true;
    }

    // The cell's background (with the selection) and its text.
    void drawCell(QPainter *painter, const QStyleOptionViewItem &opt, QStyle *style) const
    {
        const QWidget *widget = opt.widget;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        if (opt.text.isEmpty())
            return;
        // Pen and font are left changed here. One caller drops its painter afterwards, the other
        // restores it.
        painter->setPen(textColor(opt));
        // The margin is the style's focus frame margin plus one: with 2, a cell of 100 pixels
        // keeps 94 for its text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        // The reference points into FTexts and holds until the next call of cellText, which may
        // clear or enlarge the store.
        const QStaticText &text = cellText(opt.text, opt.font, opt.textElideMode, textRect.width());
        // the line sits in the text rectangle as the style's text layout puts it: vertically on whole
        // pixels, horizontally where its alignment ends it
        const QSizeF size = text.size();
        const int top = QStyle::alignedRect(opt.direction, opt.displayAlignment & Qt::AlignVertical_Mask,
                                            QSize(textRect.width(), qRound(size.height())), textRect)
                            .top();
        const Qt::Alignment h = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
        // Left is the default and fractions are kept: a text 40.5 wide in 94 pixels starts 53.5
        // from the left edge when right-aligned and 26.75 when centred.
        qreal left = textRect.left();
        if (h & Qt::AlignRight)
            left += textRect.width() - size.width();
        else if (h & Qt::AlignHCenter)
            left += (textRect.width() - size.width()) / 2;
        painter->setFont(opt.font);
        painter->drawStaticText(QPointF(left, top), text);
    }

    static QColor textColor(const QStyleOptionViewItem &opt)
    {
        // Disabled takes precedence over inactive. The colour found here also goes into the
        // picture key, so a cell whose colour changes with the window's activity gets a second
        // picture.
        QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
            cg = QPalette::Inactive;
        return opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    }

    // What lies under the cell's text: its own solid background, else the list's (when that is a solid colour).
    bool groundOf(const QStyleOptionViewItem &opt, QColor &ground) const
    {
        const QBrush &own = opt.backgroundBrush;
        if (own.style() == Qt::SolidPattern) {
            ground = own.color();
            // A translucent colour counts as no known ground, and the caller then ignores the
            // value left in ground.
            return ground.alpha() == 255;
        }
        if (own.style() != Qt::NoBrush)
            return false;
        const QWidget *viewport = FGrid->viewport();
        // The palette colour lies under the cell only if the viewport fills itself with it.
        if (!viewport->autoFillBackground())
            return false;
        const QBrush &list = viewport->palette().brush(viewport->backgroundRole());
        if (list.style() != Qt::SolidPattern || list.color().alpha() != 255)
            return false;
        ground = list.color();
        return true;
    }

    struct CellKey
    {
        QString Text;
        QFont Font;
        QSize Size;
        QRgb Ground = 0, Pen = 0;
        int Alignment = 0, Mode = 0;
        qreal Ratio = 1;
        bool operator==(const CellKey &o) const
        {
            // The numbers are compared first, so that differing keys seldom reach the slower
            // comparison of text and font.
            return Size == o.Size && Ground == o.Ground && Pen == o.Pen && Alignment == o.Alignment && Mode == o.Mode &&
                   Ratio == o.Ratio && Text == o.Text && Font == o.Font;
        }
    };
    friend size_t qHash(const CellKey &k, size_t seed = 0)
    {
        // Ratio is left out of the hash but compared in operator==, so keys that differ in it
        // alone share a hash and are still told apart.
        return qHashMulti(seed, k.Text, k.Font, k.Size.width(), k.Size.height(), k.Ground, k.Pen, k.Alignment, k.Mode);
    }

    // The laid-out text of a cell: elided to the width as the style elides, kept for the text, font, elide mode
    // and width (a bounded store: it starts afresh when full).
    const QStaticText &cellText(const QString &text, const QFont &font, Qt::TextElideMode mode, int width) const
    {
        const TextKey key{text, font, int(mode), width};
        auto it = FTexts.constFind(key);
        if (it != FTexts.constEnd())
            return *it;
        if (FTexts.size() >= 4096)
            FTexts.clear();
        // The width belongs to the key because the elided text depends on it. With ElideNone the
        // full text is laid out and cut off at the edge when drawn.
        const QString shown = mode == Qt::ElideNone ? text : QFontMetrics(font).elidedText(text, mode, width);
        QStaticText st(shown);
        // Plain text keeps a value such as <b> from being read as markup. It is set before
        // prepare, which does the layout.
        st.setTextFormat(Qt::PlainText);
        st.prepare(QTransform(), font);
        return *FTexts.insert(key, st);
    }

    struct TextKey
    {
        QString Text;
        QFont Font;
        int Mode = 0;
        int Width = 0;
        bool operator==(const TextKey &o) const
        {
            return Width == o.Width && Mode == o.Mode && Text == o.Text && Font == o.Font;
        }
    };
    friend size_t qHash(const TextKey &k, size_t seed = 0) { return qHashMulti(seed, k.Text, k.Font, k.Mode, k.Width); }

    TDBKIVOGrid *FGrid;
    // The stores are mutable because painting is const and fills them on the way. FCellBytes must
    // match the contents of FCells.
    mutable QHash<TextKey, QStaticText> FTexts;
    mutable QHash<CellKey, QPixmap> FCells;
    mutable qint64 FCellBytes = 0;
};

// The grid owns the returned delegate as its parent, so the caller must not delete it.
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
    // The stretch of 1 gives the spare width to the search field.
    lay->addWidget(edSearch, 1);
    lay->addWidget(btnNext);
    lay->addWidget(btnPrevious);
    lay->addWidget(cbHighlight);
    lay->addWidget(cbMatchCase);
    // The captions can be set only after the buttons and check boxes exist.
    SetCaptions(QStringLiteral("Nächster"), QStringLiteral("Vorheriger"), QStringLiteral("Hervorheben"),
                QStringLiteral("Groß-/Kleinschreibung"));
    connect(btnNext, &QPushButton::clicked, this, [this] { Search(true); });
    connect(btnPrevious, &QPushButton::clicked, this, [this] { Search(false); });
    connect(edSearch, &QLineEdit::returnPressed, this, [this] { Search(true); });
    // Typing and the two options just repaint, which makes the delegate work out the highlight
    // anew; the current row moves when Search runs.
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

// True means that a matching row became the current one; false leaves the current row as it was.
bool TDBKIVOGridSearchFooter::Search(bool forward)
{
    const QString needle = edSearch->text();
    TDBKIVOGridModel *m = FGrid->GridModel();
    if (needle.isEmpty() || m->rowCount() == 0)
        return false;
    const Qt::CaseSensitivity cs = cbMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int from = std::max(0, FGrid->Row() - 1);
    const int step = forward ? 1 : -1;
    // The search starts beside the current row and does not wrap round: from row 3 of the grid
    // (index 2) it tries indexes 3, 4 and on, or backwards 1 and 0.
    for (int r = from + step; r >= 0 && r < m->rowCount(); r += step) {
        for (int c = 0; c < m->columnCount(); ++c) {
            if (FGrid->IsHiddenColumn(c + 1))
                continue;
            // The displayed text is searched, with formats applied, so hits agree with what the
            // user sees.
            if (m->CellText(r, c).contains(needle, cs)) {
                // The current column is kept, so the grid does not jump sideways; the matching
                // column serves when there is no current cell.
                const int col = FGrid->currentIndex().isValid() ? FGrid->currentIndex().column() : c;
                FGrid->setCurrentIndex(m->index(r, col));
                return true;
            }
        }
    }
    return false;
}

} // namespace kivo
