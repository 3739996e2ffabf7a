#pragma once
// Pictures of scripts: loading and saving by file extension, and the
// filters of the image commands, each a function of a QImage so that it can
// be checked on a small picture.

#include <QImage>
#include <QString>
#include <optional>

namespace lumi {

class KtdContext;

namespace ktdimage {

// Loads a picture; ".ico", ".exe" and ".dll" name icons (an icon number may
// follow after ":"; "小" asks for the small one). Reports 201 for a missing
// file and 502 for a PNG that does not read.
std::optional<QImage> load(KtdContext& k, const QString& file);
// ".png", ".jpg"/".jpeg" (quality 1–100, 50 when 0; progressive), anything
// else a bitmap file. False when the file could not be written.
bool save(const QImage& image, const QString& file, int quality, bool progressive);

// Filters: 620 白黒, 621 モザイク, 622 コントラスト, 623 セピア, 624 ぼかし,
// 625 エンボス, 626 ソラリゼーション, 627 鮮明化, 609 色反転, 606 右回転,
// 607 左右回転, 608 上下回転, 628 合成 and 629 回転.
QImage greyscale(const QImage& in);
QImage mosaic(const QImage& in, int block);
QImage contrast(const QImage& in, double amount);
QImage sepia(const QImage& in);
QImage blur(const QImage& in);
QImage emboss(const QImage& in);
QImage solarise(const QImage& in, int threshold);
QImage sharpen(const QImage& in);
QImage invert(const QImage& in);
QImage rotateQuarter(const QImage& in);
QImage mirror(const QImage& in, bool leftRight);
QImage blend(const QImage& old, const QImage& added, int weight);
QImage rotate(const QImage& in, double degrees, const QColor& background);

} // namespace ktdimage
} // namespace lumi
