// Compares two photographs of the home page, the Linux build's and the
// Windows build's, by what a person would notice: the same background, the
// same rail, the title set in the same face at the same size, the same
// button. Glyph edges differ between the two systems' font rasterisers, and
// the Windows window's drawn area is smaller by its frame (the title bar, and
// borders where the desktop is not composed), so the pictures are never equal
// pixel for pixel; each part is compared where it is anchored: the rail at
// the top left, the title and the button by the window's middle.
//
// Usage: vesk_compare_home_page LINUX.png WINDOWS.png
// Prints one line per check and exits 1 when any fails.

#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QTextStream>

#include <cstdlib>
#include <optional>

namespace {

QTextStream out(stdout);
bool allPassed = true;

void report(bool passed, const QString &what)
{
    out << (passed ? "PASS: " : "FAIL: ") << what << Qt::endl;
    allPassed = allPassed && passed;
}

int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QRgb mostCommonColour(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

// The rail's right edge: the first column from the left, past the rail's
// items, that differs from the background over most of the window's height.
int railEdge(const QImage &image, QRgb background)
{
    for (int x = 40; x < std::min(240, image.width()); ++x) {
        int differing = 0;
        for (int y = 0; y < image.height(); ++y)
            differing += distance(image.pixel(x, y), background) > 8;
        if (differing > image.height() * 9 / 10)
            return x;
    }
    return -1;
}

// Share of pixels that differ by more than `threshold` between two areas of
// the same size.
double differingShare(const QImage &a, const QRect &inA, const QImage &b, const QRect &inB, int threshold)
{
    int differing = 0;
    for (int y = 0; y < inA.height(); ++y) {
        for (int x = 0; x < inA.width(); ++x)
            differing += distance(a.pixel(inA.x() + x, inA.y() + y), b.pixel(inB.x() + x, inB.y() + y)) > threshold;
    }
    return double(differing) / double(std::max(1, inA.width() * inA.height()));
}

bool isInk(QRgb pixel)
{
    return qGray(pixel) < 64;
}

// The title: the first band of rows below the top bar that holds dark ink
// and is at least 30 px high, with the ink's left and right bounds.
std::optional<QRect> titleBox(const QImage &image, int left)
{
    int top = -1;
    int minX = image.width();
    int maxX = -1;
    for (int y = 80; y < image.height(); ++y) {
        int rowMin = image.width();
        int rowMax = -1;
        for (int x = left; x < image.width(); ++x) {
            if (isInk(image.pixel(x, y))) {
                rowMin = std::min(rowMin, x);
                rowMax = x;
            }
        }
        if (rowMax >= 0) {
            if (top < 0)
                top = y;
            minX = std::min(minX, rowMin);
            maxX = std::max(maxX, rowMax);
        } else if (top >= 0) {
            if (y - top >= 30)
                return QRect(QPoint(minX, top), QPoint(maxX, y - 1));
            top = -1;
            minX = image.width();
            maxX = -1;
        }
    }
    return std::nullopt;
}

// The filled button: the bounds of its strongly red fill.
std::optional<QRect> buttonBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 140 && qBlue(p) < 140)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box.isEmpty() ? std::nullopt : std::optional<QRect>(box);
}

// How far an area's centre lies from the window's middle, across.
double fromMiddle(const QImage &image, const QRect &area)
{
    return (area.left() + area.right() + 1) / 2.0 - image.width() / 2.0;
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: vesk_compare_home_page LINUX.png WINDOWS.png\n";
        return 2;
    }
    const QImage linux = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    const QImage windows = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (linux.isNull() || windows.isNull()) {
        QTextStream(stderr) << "cannot read both pictures\n";
        return 2;
    }

    report(std::abs(linux.width() - windows.width()) <= 16 && std::abs(linux.height() - windows.height()) <= 48,
        QStringLiteral("window %1x%2 on Linux, %3x%4 on Windows (at most a frame apart)")
            .arg(linux.width())
            .arg(linux.height())
            .arg(windows.width())
            .arg(windows.height()));

    const QRgb linuxBackground = mostCommonColour(linux);
    const QRgb windowsBackground = mostCommonColour(windows);
    report(distance(linuxBackground, windowsBackground) <= 4,
        QStringLiteral("background %1 on Linux, %2 on Windows")
            .arg(QColor(linuxBackground).name(), QColor(windowsBackground).name()));

    const int linuxRail = railEdge(linux, linuxBackground);
    const int windowsRail = railEdge(windows, windowsBackground);
    report(linuxRail > 0 && linuxRail == windowsRail,
        QStringLiteral("rail's edge at x %1 on Linux, %2 on Windows").arg(linuxRail).arg(windowsRail));
    if (linuxRail > 0 && linuxRail == windowsRail) {
        // The rail's destinations are anchored at the top: icons and labels.
        const QRect rail(0, 0, linuxRail, 200);
        const double share = differingShare(linux, rail, windows, rail, 96);
        report(share <= 0.03, QStringLiteral("rail's destinations: %1% of pixels differ").arg(share * 100, 0, 'f', 2));
    }

    const int left = std::max(linuxRail, 0) + 2;
    const auto linuxTitle = titleBox(linux, left);
    const auto windowsTitle = titleBox(windows, left);
    report(linuxTitle && windowsTitle, QStringLiteral("the title is found in both"));
    if (linuxTitle && windowsTitle) {
        // Another face, or the same at another size, changes the title's
        // extent by far more than the rasterisers do.
        const bool sameExtent = std::abs(linuxTitle->width() - windowsTitle->width()) <= 4
            && std::abs(linuxTitle->height() - windowsTitle->height()) <= 3
            && std::abs(fromMiddle(linux, *linuxTitle) - fromMiddle(windows, *windowsTitle)) <= 3;
        report(sameExtent,
            QStringLiteral("title %1 on Linux, %2 on Windows").arg(describe(*linuxTitle), describe(*windowsTitle)));
        if (sameExtent) {
            const QRect area(0, 0, std::min(linuxTitle->width(), windowsTitle->width()),
                std::min(linuxTitle->height(), windowsTitle->height()));
            const double share = differingShare(
                linux, area.translated(linuxTitle->topLeft()), windows, area.translated(windowsTitle->topLeft()), 96);
            report(share <= 0.08, QStringLiteral("title's letters: %1% of pixels differ").arg(share * 100, 0, 'f', 2));
        }
    }

    const auto linuxButton = buttonBox(linux);
    const auto windowsButton = buttonBox(windows);
    report(linuxButton && windowsButton && std::abs(linuxButton->width() - windowsButton->width()) <= 3
            && std::abs(linuxButton->height() - windowsButton->height()) <= 2
            && std::abs(fromMiddle(linux, *linuxButton) - fromMiddle(windows, *windowsButton)) <= 3,
        QStringLiteral("filled button %1 on Linux, %2 on Windows")
            .arg(linuxButton ? describe(*linuxButton) : QStringLiteral("missing"),
                windowsButton ? describe(*windowsButton) : QStringLiteral("missing")));

    return allPassed ? 0 : 1;
}
