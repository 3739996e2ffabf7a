/*
 * Loads and saves script pictures and implements the image filters as functions from one QImage to
 * another. Every filter works on a Format_RGB32 copy made by rgb(), so pixels can be read as QRgb
 * words and the caller's image is never changed. perPixel applies a per-pixel mapping, while blur,
 * sharpen, emboss and mosaic read neighbouring pixels. load reports each failure through the
 * context's showError and returns nullopt, so callers only test the optional.
 */
#include "script/host/KtdImages.h"

#include "script/core/KtdContext.h"
#include "script/core/KtdText.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace lumi::ktdimage {

using namespace ktdtext;

namespace {

// Pictures larger than this many pixels are refused: a script's file must
// not make the engine allocate without bound.
constexpr qint64 kMaxPixels = qint64(64) << 20;

// Format_RGB32 stores each pixel as an opaque 0xffRRGGBB word, which is what the scanline cast in
// perPixel relies on.
QImage rgb(const QImage& in) {
    return in.convertToFormat(QImage::Format_RGB32);
}

// Truncates after clamping, so 255.9 gives 255 and -3 gives 0.
int clamp(double v) {
    return int(qBound(0.0, v, 255.0));
}

// f takes and returns one QRgb. Writing through scanLine detaches the converted copy, so the input
// stays as it was.
template <class F> QImage perPixel(const QImage& in, F f) {
    QImage out = rgb(in);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = f(line[x]);
    }
    return out;
}

} // namespace

std::optional<QImage> load(KtdContext& k, const QString& written) {
    QString file = written;
    bool small = false;
    if (file.startsWith(u'小')) {
        small = true;
        file = trimSpaces(file.mid(1));
    }
    int iconNumber = 0;
    const qsizetype colon = file.lastIndexOf(u':');
    // Requiring the colon past index 1 keeps a drive letter from being read as an icon number.
    // "a.ico:2" becomes file "a.ico" with icon 2, while "C:\x.ico" has its last colon at index 1
    // and stays whole.
    if (colon > 1) {
        const QString after = file.mid(colon + 1);
        if (isNumeric(after)) {
            iconNumber = int(toNumber(after));
            file = file.left(colon);
        }
    }
    // A missing file is reported before any decoding is tried.
    if (!QFileInfo(file).isFile()) {
        k.showError(201, 48, file);
        return std::nullopt;
    }
    const QString suffix = QFileInfo(file).suffix().toLower();
    QImageReader reader(file);
    // The limit is given in megabytes: 64·2^20 pixels × 4 bytes is 256 MiB, so the reader refuses
    // images above about 67 million 32-bit pixels.
    reader.setAllocationLimit(int(kMaxPixels * 4 / (1 << 20)));
    if (suffix == QStringLiteral("ico")) {
        // The icon of that number in the file, the small or the large one.
        int index = 0;
        QImage best;
        // Because continue jumps to the loop test, images before iconNumber are skipped through
        // jumpToNextImage without being read. From there on, each remaining image is compared and
        // the narrowest or widest is kept. With icon number 1 and images 16, 32 and 48 wide, 16 is
        // skipped and 32 (small) or 48 is kept.
        do {
            if (index++ < iconNumber)
                continue;
            const QImage image = reader.read();
            // A read failure ends the search and keeps the best image found so far.
            if (image.isNull())
                break;
            if (best.isNull() || (small ? image.width() < best.width() : image.width() > best.width()))
                best = image;
        } while (reader.jumpToNextImage());
        if (best.isNull()) {
            k.showError(201, 48, file);
            return std::nullopt;
        }
        return best;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        // A PNG that fails to decode gets its own error number; every other read failure shares
        // the missing-file error.
        if (suffix == QStringLiteral("png"))
            k.showError(502, 48, file);
        else
            k.showError(201, 48, file);
        return std::nullopt;
    }
    return image;
}

bool save(const QImage& image, const QString& file, int quality, bool progressive) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    // Any suffix other than png, jpg or jpeg, including none, is written as BMP.
    QByteArray format = "BMP";
    if (suffix == QStringLiteral("png"))
        format = "PNG";
    else if (suffix == QStringLiteral("jpg") || suffix == QStringLiteral("jpeg"))
        format = "JPEG";
    QImageWriter writer(file, format);
    if (format == "JPEG") {
        // Quality 0 or below gives 50 and values above 100 are capped, so 150 writes at 100.
        writer.setQuality(quality <= 0 ? 50 : qMin(quality, 100));
        writer.setProgressiveScanWrite(progressive);
    }
    // Only PNG keeps the input's format and so any alpha; BMP and JPEG get an RGB32 copy.
    return writer.write(format == "PNG" ? image : rgb(image));
}

QImage greyscale(const QImage& in) {
    return perPixel(in, [](QRgb p) {
        // A plain mean of the channels rather than luminance weights: (30 + 60 + 90) / 3 = 60.
        const int v = (qRed(p) + qGreen(p) + qBlue(p)) / 3;
        return qRgb(v, v, v);
    });
}

QImage mosaic(const QImage& in, int block) {
    QImage out = rgb(in);
    // A block of 0 or below acts as 1, which leaves every pixel unchanged.
    block = qBound(1, block, 4096);
    for (int by = 0; by < out.height(); by += block)
        for (int bx = 0; bx < out.width(); bx += block) {
            // Edge tiles shrink to what is left: width 10 with block 4 gives tiles at x 0, 4 and
            // 8, of widths 4, 4 and 2.
            const int w = qMin(block, out.width() - bx), h = qMin(block, out.height() - by);
            qint64 r = 0, g = 0, b = 0;
            for (int y = by; y < by + h; ++y)
                for (int x = bx; x < bx + w; ++x) {
                    const QRgb p = out.pixel(x, y);
                    r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            // Both w and h are at least 1, so n is never zero; the sums are 64-bit because a 4096²
            // tile could reach 255 × 16.7 million.
            const qint64 n = qint64(w) * h;
            const QRgb avg = qRgb(int(r / n), int(g / n), int(b / n));
            for (int y = by; y < by + h; ++y)
                for (int x = bx; x < bx + w; ++x)
                    out.setPixel(x, y, avg);
        }
    return out;
}

// Channels move away from the middle grey by `amount` percent.
QImage contrast(const QImage& in, double amount) {
    // Amount 50 gives f = 1.5, so 200 becomes (72 × 1.5) + 128 = 236. Amount -100 gives f = 0,
    // which turns every channel to 128.
    const double f = 1 + amount / 100.0;
    return perPixel(in, [f](QRgb p) {
        auto c = [f](int v) { return clamp(std::lround((v - 128) * f + 128)); };
        return qRgb(c(qRed(p)), c(qGreen(p)), c(qBlue(p)));
    });
}

QImage sepia(const QImage& in) {
    return perPixel(in, [](QRgb p) {
        // Luma uses the 0.299/0.587/0.114 weights, then red is raised by 30 and blue lowered by
        // 30. For y = 240, red 270 clamps to 255 and blue is 210.
        const int y = int(std::lround(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)));
        return qRgb(clamp(y + 30), clamp(y), clamp(y - 30));
    });
}

// A 3×3 box mean that reads only src, so blurred pixels never feed their neighbours. A corner
// averages 4 pixels, an edge 6 and an inner pixel 9.
QImage blur(const QImage& in) {
    const QImage src = rgb(in);
    QImage out = src;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= src.width() || yy >= src.height())
                        continue;
                    const QRgb p = src.pixel(xx, yy);
                    r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
                }
            out.setPixel(x, y, qRgb(int(std::lround(double(r) / n)), int(std::lround(double(g) / n)),
                                    int(std::lround(double(b) / n))));
        }
    return out;
}

QImage emboss(const QImage& in) {
    const QImage grey = greyscale(in);
    QImage out = grey;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            // In the grey image all three channels are equal, so red stands for the grey value.
            const int here = qRed(grey.pixel(x, y));
            const int upperLeft = x > 0 && y > 0 ? qRed(grey.pixel(x - 1, y - 1)) : here;
            // The value is the difference to the upper-left pixel around 128: here 200 and
            // upper-left 150 give 178. The first row and column have no such pixel and become 128.
            const int v = qMin(255, qMax(0, 128 + here - upperLeft));
            out.setPixel(x, y, qRgb(v, v, v));
        }
    return out;
}

// Channels above the threshold are inverted.
QImage solarise(const QImage& in, int threshold) {
    // With threshold 128, a channel of 200 becomes 55 and a channel of 100 stays 100.
    return perPixel(in, [threshold](QRgb p) {
        auto c = [threshold](int v) { return v > threshold ? 255 - v : v; };
        return qRgb(c(qRed(p)), c(qGreen(p)), c(qBlue(p)));
    });
}

// Sharpening: 5 × the pixel less its four neighbours, limited to 0…255.
QImage sharpen(const QImage& in) {
    const QImage src = rgb(in);
    QImage out = src;
    // Coordinates are clamped to the edge, so a border pixel stands in for its own missing
    // neighbours.
    auto at = [&](int x, int y) {
        return src.pixel(qBound(0, x, src.width() - 1), qBound(0, y, src.height() - 1));
    };
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = at(x, y), l = at(x - 1, y), r = at(x + 1, y), u = at(x, y - 1),
                       d = at(x, y + 1);
            // A centre of 100 with four neighbours of 90 gives 500 − 360 = 140; a flat area keeps
            // its value because 5v − 4v = v.
            auto ch = [&](int (*f)(QRgb)) { return clamp(5 * f(c) - f(l) - f(r) - f(u) - f(d)); };
            out.setPixel(x, y, qRgb(ch(qRed), ch(qGreen), ch(qBlue)));
        }
    return out;
}

QImage invert(const QImage& in) {
    return perPixel(in, [](QRgb p) { return qRgb(255 - qRed(p), 255 - qGreen(p), 255 - qBlue(p)); });
}

QImage rotateQuarter(const QImage& in) {
    // A 90° turn in Qt's y-down space is clockwise on screen.
    return rgb(in).transformed(QTransform().rotate(90));
}

QImage mirror(const QImage& in, bool leftRight) {
    // true mirrors left to right only, false top to bottom only.
    return rgb(in).mirrored(leftRight, !leftRight);
}

QImage blend(const QImage& old, const QImage& added, int weight) {
    QImage out = rgb(old);
    const QImage a = rgb(added);
    // weight is the share of the added picture out of 255. With n = 255, o = 0 and weight 128, the
    // channel is 128 × 255 / 255 = 128.
    weight = qBound(0, weight, 255);
    // Only the overlap of the two sizes is blended; outside it the old picture stays as it was.
    for (int y = 0; y < qMin(out.height(), a.height()); ++y)
        for (int x = 0; x < qMin(out.width(), a.width()); ++x) {
            const QRgb o = out.pixel(x, y), n = a.pixel(x, y);
            auto ch = [&](int nv, int ov) { return (weight * nv + (255 - weight) * ov) / 255; };
            out.setPixel(x, y, qRgb(ch(qRed(n), qRed(o)), ch(qGreen(n), qGreen(o)),
                                    ch(qBlue(n), qBlue(o))));
        }
    return out;
}

QImage rotate(const QImage& in, double degrees, const QColor& background) {
    const QImage src = rgb(in);
    const QTransform t = QTransform().rotate(degrees);
    // The output grows to hold the turned picture: 100×50 at 90° gives 50×100, and at 45° about
    // 107×107.
    const QRect box = t.mapRect(QRectF(src.rect())).toAlignedRect();
    QImage out(box.size(), QImage::Format_RGB32);
    // Corners not covered by the turned picture keep the background colour.
    out.fill(background);
    QPainter p(&out);
    // Translating to the box centre, rotating, then drawing src centred on the origin turns the
    // picture about its own middle.
    p.translate(box.width() / 2.0, box.height() / 2.0);
    p.rotate(degrees);
    p.drawImage(QPointF(-src.width() / 2.0, -src.height() / 2.0), src);
    return out;
}

} // namespace lumi::ktdimage
