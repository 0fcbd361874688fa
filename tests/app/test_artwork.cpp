/*
 * Checks the app's icon drawing and its reduction to a classic palette. One data-driven test draws
 * the icon at several sizes. It checks the format and palette size, then compares the share of
 * drawn pixels and the drawn extent with the 32 pixel drawing. The other test converts single ARGB
 * pixels and checks the colour each one settles to.
 */
#include "app/Artwork.h"

#include <QGuiApplication>
#include <QTest>

class ArtworkTest : public QObject {
    Q_OBJECT
private slots:
    void iconIsTheSameDrawingAtEverySize_data();
    void iconIsTheSameDrawingAtEverySize();
    void classicColoursSettleCoverageFirst_data();
    void classicColoursSettleCoverageFirst();
};

namespace {

struct Coverage {
    qreal share = 0; // of all pixels
    QRectF extent;   // of the drawn pixels, in units of the icon's side
};

// A pixel counts as drawn if its alpha is not zero; the unit rectangles of drawn pixels are united
// into a bounding box. The count and the box are then scaled by the width alone, which treats the
// icon as square. With nothing drawn the box stays null and scales to zeros.
Coverage coverageOf(const QImage& icon)
{
    int drawn = 0;
    QRect extent;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            if (qAlpha(icon.pixel(x, y)) == 0)
                continue;
            ++drawn;
            extent |= QRect(x, y, 1, 1);
        }
    }
    const qreal side = icon.width();
    return {qreal(drawn) / (side * side),
            QRectF(extent.x() / side, extent.y() / side, extent.width() / side, extent.height() / side)};
}

} // namespace

// The sizes lie on both sides of the 32 pixel reference.
void ArtworkTest::iconIsTheSameDrawingAtEverySize_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 48, 64, 256})
        QTest::addRow("%d", size) << size;
}

void ArtworkTest::iconIsTheSameDrawingAtEverySize()
{
    QFETCH(int, size);
    const QImage icon = ardenza::app::drawIcon(size);
    QCOMPARE(icon.size(), QSize(size, size));
    QCOMPARE(icon.format(), QImage::Format_Indexed8);
    QVERIFY(icon.colorCount() <= 16);

    // Against the 32 pixel window icon, allowing a pixel's rounding at the edges.
    const Coverage window = coverageOf(ardenza::app::drawIcon(32));
    const Coverage here = coverageOf(icon);
    // This is one pixel at this size, in icon units. At 16 it is 0.0625, so an edge may lie up to
    // 2 × 0.0625 + 1/32 = 0.15625 from the reference.
    const qreal pixel = 1.0 / size;
    // The drawn share must lie within a tenth of the reference share, measured relative to that
    // share, not as an absolute amount.
    QVERIFY2(
        qAbs(here.share - window.share) < 0.1 * window.share,
        qPrintable(
            QStringLiteral("covers %1 of the icon, the window icon %2").arg(here.share).arg(window.share)));
    for (const auto& [edge, windowEdge] : {std::pair{here.extent.left(), window.extent.left()},
                                           {here.extent.top(), window.extent.top()},
                                           {here.extent.right(), window.extent.right()},
                                           {here.extent.bottom(), window.extent.bottom()}})
        QVERIFY2(
            qAbs(edge - windowEdge) <= 2 * pixel + 1.0 / 32,
            qPrintable(QStringLiteral("an edge at %1, the window icon's at %2").arg(edge).arg(windowEdge)));
}

void ArtworkTest::classicColoursSettleCoverageFirst_data()
{
    QTest::addColumn<QRgb>("drawn");
    QTest::addColumn<QRgb>("classic");
    // A faint edge pixel keeps its full colour once unpremultiplied.
    QTest::newRow("faint edge") << QRgb(0x0100ffff) << QRgb(0x00000000);
    // This row and the next put the cut at alpha 0x80: below it the pixel becomes fully
    // transparent, at it fully opaque in its own colour.
    QTest::newRow("less than half covered") << QRgb(0x7f008080) << QRgb(0x00000000);
    QTest::newRow("half covered") << QRgb(0x80008080) << QRgb(0xff008080);
    // A colour outside the palette moves to the nearest palette colour.
    QTest::newRow("nearest colour") << QRgb(0xff000070) << QRgb(0xff000080);
    QTest::newRow("palette colour") << QRgb(0xffc0c0c0) << QRgb(0xffc0c0c0);
}

void ArtworkTest::classicColoursSettleCoverageFirst()
{
    QFETCH(QRgb, drawn);
    QFETCH(QRgb, classic);
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, drawn);
    const QImage result = ardenza::app::toClassicColours(image);
    QCOMPARE(result.format(), QImage::Format_Indexed8);
    // The values are compared as hex strings so that a failure prints readable ARGB numbers.
    QCOMPARE(QString::number(result.pixel(0, 0), 16), QString::number(classic, 16));
}

QTEST_MAIN(ArtworkTest)
#include "test_artwork.moc"
