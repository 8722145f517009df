#include "sales/kivotoucharticle.h"

#include "core/dm1.h"
#include "core/kivoclients.h"
#include "core/tillsettings.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/rtl/floatformat.h"
#include "sales/saleslog.h"
#include "sales/touchbutton.h"
#include "sales/touchpadsql.h"
#include "ui/vexapagecontrol.h"

#include <QHash>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kivo {

// One button as the queries give it.
struct TKIVOTouchArticle::TButtonRow
{
    qint32 Id = 0;
    QString Caption;
    TColor Color = 0;
    TColor FontColor = 0;
    int FontSize = 8;
    bool Bold = true;
    int Width = 100;
    int Height = 60;
};

namespace {

// Rows of all tills while the till shares them, else only this till's.
void bindTill(db::Query &q, TTillSettings *settings, bool shared)
{
    if (!shared && q.FindParam(u"KASSE"_s))
        q.ParamByName(u"KASSE"_s).SetAsInteger(settings ? settings->CashRegisterNumber.toInt() : 0);
}

bool sharedRows(TTillSettings *settings, TKIVOTouchPadKind kind)
{
    if (!settings)
        return true;
    return kind == TKIVOTouchPadKind::Article ? settings->UseSameArticles() : settings->UseSameTradegroups();
}

} // namespace

QString TKIVOTouchArticle::PriceColumn(qint32 Level)
{
    return Level >= 1 && Level <= 5 ? u"VK%1B"_s.arg(Level) : u"VK5B"_s;
}

TKIVOTouchArticle::TKIVOTouchArticle(TDM1 &DM, TKIVOTouchPadKind Kind, QWidget *Parent) : FDM(DM), FKind(Kind)
{
    if (Kind == TKIVOTouchPadKind::Article) {
        FPager = new TVEXAPageControl(Parent);
        FPager->setObjectName(u"touchArticlePager"_s);
        if (Parent) {
            auto *layout = qobject_cast<QVBoxLayout *>(Parent->layout());
            if (!layout && !Parent->layout()) {
                layout = new QVBoxLayout(Parent);
                layout->setContentsMargins(0, 0, 0, 0);
            }
            if (Parent->layout())
                Parent->layout()->addWidget(FPager);
        }
    } else {
        FPanel = Parent;
    }
}

TKIVOTouchArticle::~TKIVOTouchArticle()
{
    Clear();
}

void TKIVOTouchArticle::Clear()
{
    if (FKind == TKIVOTouchPadKind::Article)
        ClearContent();
    else
        ClearGroups();
}

void TKIVOTouchArticle::Fill()
{
    if (FKind == TKIVOTouchPadKind::Article)
        FillArticleContent();
    else
        FillGroupContent();
}

int TKIVOTouchArticle::PageIndex() const
{
    return FPager ? FPager->currentIndex() : 0;
}

void TKIVOTouchArticle::SetPageIndex(int Value)
{
    if (FPager && Value >= 0 && Value < FPager->count())
        FPager->setCurrentIndex(Value);
}

void TKIVOTouchArticle::ClearContent()
{
    FButtons.clear();
    if (!FPager)
        return;
    // from the last page to the first, each with everything on it
    for (int i = FPager->count() - 1; i >= 0; --i) {
        QWidget *page = FPager->widget(i);
        FPager->removeTab(i);
        delete page;
    }
}

void TKIVOTouchArticle::ClearGroups()
{
    FButtons.clear();
    if (!FPanel)
        return;
    const QList<TTouchButton *> buttons = FPanel->findChildren<TTouchButton *>(Qt::FindDirectChildrenOnly);
    for (auto it = buttons.crbegin(); it != buttons.crend(); ++it)
        delete *it;
}

namespace {

template <typename Row> Row readButton(db::Query &q, const QString &idField)
{
    Row r;
    r.Id = q.FieldByName(idField).AsInteger();
    r.Caption = q.FieldByName(u"CAPTION"_s).AsString();
    r.Color = TColor(q.FieldByName(u"FARBE"_s).AsInteger());
    r.FontColor = TColor(q.FieldByName(u"FONT_FARBE"_s).AsInteger());
    r.FontSize = q.FieldByName(u"FONT_GROESSE"_s).AsInteger();
    const db::Field &bold = q.FieldByName(u"FONT_FETT"_s);
    r.Bold = bold.IsNull() || bold.AsBoolean();
    r.Width = q.FieldByName(u"BUTTON_BREITE"_s).AsInteger();
    r.Height = q.FieldByName(u"BUTTON_HOEHE"_s).AsInteger();
    return r;
}

} // namespace

void TKIVOTouchArticle::FillArticleContent()
{
    FIsEmpty = true;
    if (!FPager)
        return;
    const bool shared = sharedRows(FDM.frmSettings, FKind);
    const QString filter = shared ? QString() : touchpad::kTillFilter;
    struct Category
    {
        qint32 Id;
        QString Text, GroupId;
    };
    QList<Category> categories;
    QHash<QString, QList<TButtonRow>> buttons;
    try {
        const std::unique_ptr<db::Query> cat = FDM.GetQuery();
        cat->SQL().Add(touchpad::categorySql(false, filter));
        bindTill(*cat, FDM.frmSettings, shared);
        cat->Open();
        for (cat->First(); !cat->Eof(); cat->Next())
            categories.append({cat->FieldByName(u"ID"_s).AsInteger(), cat->FieldByName(u"KATEGORIE"_s).AsString(),
                               cat->FieldByName(u"GROUPID"_s).AsString()});
        if (categories.isEmpty())
            return;
        const std::unique_ptr<db::Query> art = FDM.GetQuery();
        art->SQL().Add(touchpad::articleSql(false, u", A."_s + PriceColumn(FPriceLevel) + u" AS PREIS"_s, filter));
        bindTill(*art, FDM.frmSettings, shared);
        art->Open();
        const QString currency = FDM.Clients ? FDM.Clients->Settings.AnchorCurrency : QString();
        rtl::FormatSettings money = rtl::programFormatSettings();
        if (!currency.isEmpty())
            money.CurrencyString = currency;
        for (art->First(); !art->Eof(); art->Next()) {
            TButtonRow r = readButton<TButtonRow>(*art, u"ARTIKEL_ID"_s);
            if (art->FieldByName(u"PREIS_ANZEIGEN"_s).AsBoolean())
                r.Caption += u'\n' + rtl::FloatToStrF(art->FieldByName(u"PREIS"_s).AsFloat(),
                                                      rtl::TFloatFormat::ffCurrency, 15, 2, money);
            buttons[art->FieldByName(u"GROUPID"_s).AsString()].append(r);
        }
    } catch (const db::DbError &e) {
        qCWarning(lcSales).noquote() << u"Der Artikelschnellzugriff konnte nicht gelesen werden: "_s + e.message();
        ClearContent();
        return;
    }
    FIsEmpty = false;
    const int width = FPager->width();
    for (const Category &c : categories) {
        auto *page = new QWidget;
        page->setObjectName(c.GroupId);
        page->setProperty("Tag", c.Id);
        FPager->addTab(page, c.Text);
        LayOut(page, width, buttons.value(c.GroupId));
    }
    FPager->setCurrentIndex(0);
}

void TKIVOTouchArticle::FillGroupContent()
{
    FIsEmpty = true;
    if (!FPanel)
        return;
    const bool shared = sharedRows(FDM.frmSettings, FKind);
    QList<TButtonRow> rows;
    try {
        const std::unique_ptr<db::Query> q = FDM.GetQuery();
        q->SQL().Add(touchpad::groupSql(shared ? QString() : touchpad::kTillFilter));
        bindTill(*q, FDM.frmSettings, shared);
        q->Open();
        for (q->First(); !q->Eof(); q->Next())
            rows.append(readButton<TButtonRow>(*q, u"WG_ID"_s));
    } catch (const db::DbError &e) {
        qCWarning(lcSales).noquote() << u"Der Warengruppenschnellzugriff konnte nicht gelesen werden: "_s +
                                            e.message();
        return;
    }
    FIsEmpty = rows.isEmpty();
    LayOut(FPanel, FPanel->width(), rows);
}

void TKIVOTouchArticle::LayOut(QWidget *Target, int Width, const QList<TButtonRow> &Rows)
{
    // the buttons share the few fonts their rows name
    struct Fonts
    {
        QHash<int, QFont> made;
        const QFont &of(const QFont &base, int size, bool bold)
        {
            const int key = size * 2 + (bold ? 1 : 0);
            auto it = made.find(key);
            if (it == made.end()) {
                QFont f = base;
                if (size > 0)
                    f.setPointSize(size);
                f.setBold(bold);
                it = made.insert(key, f);
            }
            return *it;
        }
    } fonts;
    int left = kMargin;
    int top = kMargin;
    for (const TButtonRow &r : Rows) {
        if (left + r.Width + kGap > Width) {
            top += r.Height + kGap;
            left = kMargin;
        }
        auto *b = new TTouchButton(Target);
        b->SetColors(r.Color == 0 ? TTouchButton::kDefaultColor : r.Color, r.FontColor);
        b->setGeometry(left, top, r.Width, r.Height);
        b->Tag = r.Id;
        if (FKind == TKIVOTouchPadKind::TradeGroup)
            b->ImageIndex = TTouchButton::kTradeGroupImage;
        b->setText(r.Caption);
        b->setFont(fonts.of(b->font(), r.FontSize, r.Bold));
        QObject::connect(b, &QAbstractButton::clicked, b, [this, b] { btnClick(b); });
        b->show();
        FButtons.append(b);
        left += r.Width + kGap;
    }
}

void TKIVOTouchArticle::btnClick(TTouchButton *Button)
{
    if (OnAddItem)
        OnAddItem(Button->Tag, CurrentQuantity ? CurrentQuantity() : 1.0, Button);
}

} // namespace kivo
