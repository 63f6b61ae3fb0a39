// Draws the window's images: the splash, the tree's media icons, the list's presence icons and
// the program icon. Run by hand when an image changes; the PNGs are kept in the tree:
//   g++ -std=c++20 -fPIC make_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_images
//   QT_QPA_PLATFORM=offscreen /tmp/make_images ui/window/resources

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace
{

const QColor kInk(0x1d, 0x3b, 0x53);
const QColor kTeal(0x2a, 0x9d, 0x8f);
const QColor kSand(0xe9, 0xc4, 0x6a);
const QColor kCoral(0xe7, 0x6f, 0x51);

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so whatever the caller does not paint must be cleared
    // here.
    image.fill(Qt::transparent);
    return image;
}

// The splash: 565 x 130, a gradient band, the name, a line of text and a row of cartridges.
QImage Splash()
{
    QImage image(565, 130, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 565, 130);
    g.setColorAt(0, kInk);
    g.setColorAt(1, kTeal);
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 7; ++i)
    {
        // A step of 28 with a width of 22 leaves gaps of 6. The last cartridge, i = 6, spans x 528
        // to 550, inside the 565 pixels; odd ones sit 10 pixels lower.
        const QRectF r(360 + i * 28, 30 + (i % 2) * 10, 22, 60);
        p.setBrush(i % 3 == 0 ? kSand : (i % 3 == 1 ? kCoral : QColor(0xf4, 0xf1, 0xde)));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(r, 3, 3);
        p.setBrush(kInk);
        p.drawRect(QRectF(r.left() + 4, r.bottom() - 12, r.width() - 8, 6));
    }
    QFont title("DejaVu Sans", 40, QFont::Bold);
    p.setFont(title);
    p.setPen(Qt::white);
    // The text boxes end at x 354 and 356, just left of the first cartridge at 360.
    p.drawText(QRect(24, 14, 330, 64), Qt::AlignLeft | Qt::AlignVCenter, "Karvo");
    QFont line("DejaVu Sans", 11);
    p.setFont(line);
    p.setPen(QColor(0xf4, 0xf1, 0xde));
    p.drawText(QRect(26, 78, 330, 22), Qt::AlignLeft | Qt::AlignVCenter,
               "catalogue and collection manager");
    p.drawText(QRect(26, 98, 330, 22), Qt::AlignLeft | Qt::AlignVCenter, "version 3.66");
    return image;
}

// Nine 16-pixel tree icons in a row: media types 0..7, then the manufacturer group.
QImage TreeIcons()
{
    QImage image = Canvas(16 * 9, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1));
    auto at = [&p](int i)
    {
        // translate adds to the transform in force, so it is reset first; otherwise at(2) after
        // at(1) would draw at x 48 instead of 32.
        p.resetTransform();
        p.translate(i * 16, 0);
    };
    // 0 disk image: a floppy
    at(0);
    p.setBrush(kTeal);
    // Coordinates ending in .5 put the one-pixel pen on the middle of a pixel, which keeps
    // straight edges sharp under antialiasing. This outline covers pixels 1 to 14 and leaves a
    // clear pixel on each side.
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(kInk);
    p.drawRect(QRectF(4.5, 9.5, 7, 4));
    // 1 rom: a chip
    at(1);
    p.setBrush(kInk);
    p.drawRect(QRectF(3.5, 2.5, 9, 11));
    for (int y = 4; y < 13; y += 3)
    {
        p.drawLine(QPointF(1, y), QPointF(3, y));
        p.drawLine(QPointF(13, y), QPointF(15, y));
    }
    // 2 cartridge
    at(2);
    p.setBrush(kSand);
    p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 2, 2);
    p.setBrush(kInk);
    p.drawRect(QRectF(4.5, 10.5, 7, 2));
    // 3 cd-rom
    at(3);
    p.setBrush(QColor(0xd0, 0xd8, 0xe0));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6, 6, 4, 4));
    // 4 hard disk
    at(4);
    p.setBrush(QColor(0x9a, 0xa5, 0xb1));
    p.drawRect(QRectF(1.5, 4.5, 13, 8));
    p.setBrush(kTeal);
    p.drawEllipse(QRectF(11, 9, 2, 2));
    // 5 tape
    at(5);
    p.setBrush(kCoral);
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(3.5, 5.5, 3, 3));
    p.drawEllipse(QRectF(9.5, 5.5, 3, 3));
    // 6 multi: two disks
    at(6);
    p.setBrush(kTeal);
    p.drawRect(QRectF(4.5, 1.5, 10, 10));
    p.setBrush(kSand);
    p.drawRect(QRectF(1.5, 4.5, 10, 10));
    // 7 audio: a note
    at(7);
    p.setBrush(kInk);
    p.drawEllipse(QRectF(2.5, 10.5, 5, 4));
    p.drawEllipse(QRectF(9.5, 9.5, 5, 4));
    p.drawLine(QPointF(7.5, 12.5), QPointF(7.5, 2.5));
    p.drawLine(QPointF(14.5, 11.5), QPointF(14.5, 1.5));
    p.drawLine(QPointF(7.5, 2.5), QPointF(14.5, 1.5));
    // 8 manufacturer group: a folder
    at(8);
    p.setBrush(kSand);
    // One closed path gives tab and body a single outline with no line between them; closeSubpath
    // adds the left edge.
    QPainterPath folder;
    folder.moveTo(1.5, 3.5);
    folder.lineTo(6.5, 3.5);
    folder.lineTo(8, 5.5);
    folder.lineTo(14.5, 5.5);
    folder.lineTo(14.5, 13.5);
    folder.lineTo(1.5, 13.5);
    folder.closeSubpath();
    p.drawPath(folder);
    return image;
}

// Three presence icons (have, partial, missing) of `size` pixels in a row.
QImage PresenceIcons(int size)
{
    QImage image = Canvas(size * 3, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Margins, pens and marks are fractions of `size`, so one routine serves both sizes: the
    // margin is 2 pixels at 16 and 4 at 32.
    const qreal m = size / 8.0;
    const QColor colours[3] = {QColor(0x2e, 0x9e, 0x4f), kSand, QColor(0xc0, 0x39, 0x2b)};
    for (int i = 0; i < 3; ++i)
    {
        p.resetTransform();
        p.translate(i * size, 0);
        const QRectF r(m, m, size - 2 * m, size - 2 * m);
        p.setPen(QPen(kInk, size / 16.0));
        p.setBrush(i == 2 ? QColor(Qt::white) : colours[i]);
        p.drawEllipse(r);
        if (i == 1)
        {
            p.setBrush(Qt::white);
            // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: 180
            // degrees from the top whitens the left half and leaves the right half in sand.
            p.drawPie(r, 90 * 16, 180 * 16);
        }
        // The pen for the tick or the cross; the partial icon has neither. Its round caps close
        // the joint between the tick's two strokes.
        p.setPen(
            QPen(i == 2 ? colours[2] : QColor(Qt::white), size / 8.0, Qt::SolidLine, Qt::RoundCap));
        if (i == 0)
        {
            p.drawLine(QPointF(size * 0.3, size * 0.52), QPointF(size * 0.45, size * 0.68));
            p.drawLine(QPointF(size * 0.45, size * 0.68), QPointF(size * 0.72, size * 0.36));
        }
        else if (i == 2)
        {
            p.drawLine(QPointF(size * 0.35, size * 0.35), QPointF(size * 0.65, size * 0.65));
            p.drawLine(QPointF(size * 0.65, size * 0.35), QPointF(size * 0.35, size * 0.65));
        }
    }
    return image;
}

// The 64-pixel program icon: a cartridge with a K, on a rounded square that leaves a clear margin
// of 2 pixels.
QImage ProgramIcon()
{
    QImage image = Canvas(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.setBrush(kSand);
    p.drawRoundedRect(QRectF(14, 10, 36, 44), 4, 4);
    p.setBrush(kTeal);
    p.drawRect(QRectF(20, 40, 24, 8));
    // Text is drawn with the pen, so the NoPen set above would leave the letter invisible.
    p.setPen(kInk);
    p.setFont(QFont("DejaVu Sans", 20, QFont::Bold));
    p.drawText(QRectF(14, 10, 36, 30), Qt::AlignCenter, "K");
    return image;
}

} // namespace

// Writes the five PNGs into the folder named by the first argument, or into the current one, and
// returns 1 if one or more could not be saved. The folder must exist, as nothing here creates it.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    bool ok = Splash().save(out.filePath("splash.png"));
    // `&& ok` comes last so that each image is still drawn and saved after an earlier failure.
    ok = TreeIcons().save(out.filePath("tree_icons.png")) && ok;
    ok = PresenceIcons(32).save(out.filePath("presence_large.png")) && ok;
    ok = PresenceIcons(16).save(out.filePath("presence_small.png")) && ok;
    ok = ProgramIcon().save(out.filePath("karvo.png")) && ok;
    return ok ? 0 : 1;
}
