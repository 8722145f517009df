// The text preview on the offscreen platform: one memo line per receipt line with trailing blanks and umlauts,
// no printer codes in a rendered preview, the font dialog, and Esc.
#include "output/forms/printpreview.h"

#include "ui/vexabutton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kivo;

namespace {

QStringList memoLines(const TfrmPrintPreview &f)
{
    QStringList out;
    for (QTextBlock b = f.memo->document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

TEST(PrintPreview, LinesTrailingBlanksAndUmlauts)
{
    TfrmPrintPreview f;
    EXPECT_EQ(f.windowTitle(), u"Bon Druckvorschau");
    EXPECT_TRUE(QFontInfo(f.memo->font()).fixedPitch());
    f.SetReceiptString(QByteArray("K\xE4se  \r\nGr\xF6\xDF"
                                  "e\r\n\r\nEnde"));
    EXPECT_EQ(memoLines(f),
              (QStringList{QStringLiteral("Käse  "), QStringLiteral("Größe"), QString(), QStringLiteral("Ende")}));
    EXPECT_TRUE(f.memo->isReadOnly());
}

TEST(PrintPreview, ARenderedPreviewShowsNoPrinterCodes)
{
    QFile golden(QStringLiteral(KIVO_SOURCE_DIR "/tests/output/receipts/sale_preview/expected.bin"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    TfrmPrintPreview f;
    f.SetReceiptString(golden.readAll());
    const QString text = f.memo->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Käse Größe M")));
    EXPECT_TRUE(text.contains(QStringLiteral("BON 1001\n")));
    for (const char *code : {"@INIT@", "@BREIT_EIN@", "@RLFEED@", "@ABSCHNEIDEN@", "\x1B"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(code))) << code;
    f.resize(420, 700);
    f.show();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("/tmp/kivo-shots"));
    f.grab().save(QStringLiteral("/tmp/kivo-shots/printpreview.png"));
}

TEST(PrintPreview, FontDialogAndEsc)
{
    TfrmPrintPreview f;
    f.SetReceiptString(QStringLiteral("Bon"));
    f.open();
    ASSERT_TRUE(f.isVisible());
    const QFont before = f.memo->font();
    QTimer::singleShot(0, &f, [&] { f.FontDialog->reject(); });
    f.btnSelectFont->click();
    EXPECT_EQ(f.memo->font(), before); // cancelled
    QTimer::singleShot(0, &f, [&] {
        QFont big = f.FontDialog->currentFont();
        big.setPointSize(18);
        f.FontDialog->setCurrentFont(big);
        f.FontDialog->accept();
    });
    f.btnSelectFont->click();
    EXPECT_EQ(f.memo->font().pointSize(), 18);
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    f.open();
    f.btnClose->click();
    EXPECT_FALSE(f.isVisible());
}

} // namespace
