/*
 * Paints the program's icon and logo in code with QPainter. drawIcon draws on a 32-unit grid
 * scaled to the requested size, then reduces the result to the 16-colour palette through
 * toClassicColours. drawLogo paints on a white pixmap of LogoSize. Both use drawWaves for their
 * radio arcs.
 */
#include "app/Artwork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ardenza::app {
namespace {

const QColor navy(0, 0, 128);
const QColor teal(0, 128, 128);
const QColor silver(192, 192, 192);

// Draws count concentric arcs, each gap further out. Qt angles are in sixteenths of a degree, so
// the arc runs from -45° to +45° and opens to the right. Example: first radius 6, gap 5, count 2
// give radii 6 and 11.
void drawWaves(QPainter& painter, QPointF centre, qreal firstRadius, qreal gap, int count, qreal penWidth)
{
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < count; ++i) {
        const qreal r = firstRadius + i * gap;
        painter.setPen(QPen(teal, penWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
}

} // namespace

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing coordinates stay within 0..32: size 16 scales by 0.5, size 48 by 1.5.
    painter.scale(size / 32.0, size / 32.0);

    // Module body with its status light.
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(navy);
    // The half-pixel offsets put one-pixel outlines on pixel centres, so they stay sharp at 32.
    painter.drawRoundedRect(QRectF(2.5, 14.5, 18, 15), 2, 2);
    painter.setBrush(Qt::green);
    painter.drawEllipse(QRectF(5, 24, 3, 3));
    painter.setBrush(silver);
    painter.drawRect(QRectF(10.5, 18.5, 7, 4));

    // Antenna.
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16, 14), QPointF(16, 3));
    painter.setBrush(Qt::red);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(14, 1.5, 4, 4));

    drawWaves(painter, QPointF(16, 6), 6, 5, 2, 2);
    painter.end();
    return toClassicColours(image);
}

QImage toClassicColours(QImage image)
{
    // Qt matches palette entries on all four channels, so a faint edge pixel
    // (alpha 1, colour unpremultiplied to full brightness) would come out as an
    // opaque colour: settle coverage first.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qAlpha(line[x]) < 128 ? 0 : line[x] | 0xff000000;
    }

    // Fifteen of the classic 16 colours, plus transparency.
    const QList<QRgb> palette{0x00000000, 0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080,
                              0xff800080, 0xff008080, 0xffc0c0c0, 0xff808080, 0xffff0000, 0xff00ff00,
                              0xffffff00, 0xff0000ff, 0xff00ffff, 0xffffffff};
    // ThresholdDither maps each pixel to its nearest palette entry without dithering patterns.
    return image.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
}

QPixmap drawLogo()
{
    QPixmap pixmap(LogoSize);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setPen(QPen(navy, 1));
    painter.setBrush(Qt::NoBrush);
    // The 0.5 offset and the size minus 1 put the one-pixel frame on the pixmap's edge pixels.
    painter.drawRect(QRectF(0.5, 0.5, LogoSize.width() - 1, LogoSize.height() - 1));

    QFont brand(QStringLiteral("DejaVu Sans"));
    brand.setPixelSize(11);
    brand.setBold(true);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(brand);
    painter.drawText(QRect(8, 4, 190, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUENMARK"));

    QFont product(QStringLiteral("DejaVu Serif"));
    product.setPixelSize(20);
    product.setItalic(true);
    product.setBold(true);
    painter.setFont(product);
    painter.setPen(teal);
    // Ends short of x 124, where the window's "- Version" label begins.
    painter.drawText(QRect(8, 22, 114, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ardenza"));

    // A carrier wave along the foot of the logo.
    QPainterPath wave;
    wave.moveTo(8, 62);
    // The wave rises and falls 6 pixels around y 62, from x 8 to 196. At 0.2 radians per pixel one
    // period is about 31 pixels. At x 8 the sine is 0, so the wave starts at the moveTo point.
    for (int x = 9; x <= 196; ++x)
        wave.lineTo(x, 62 - 6 * std::sin((x - 8) * 0.2));
    painter.setPen(QPen(navy, 1.5));
    painter.drawPath(wave);

    // The small waves near the top right: radii 4 and 8 around (186, 14).
    drawWaves(painter, QPointF(186, 14), 4, 4, 2, 1.5);
    return pixmap;
}

} // namespace ardenza::app
