// The programs' own PNG reader: every kind of PNG file the skin may hold decodes to the pixels it
// was written from, and damaged files decode to nothing.
#include "kit/png_image_plugin.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtPlugin>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "tests/kit/trace_capture.h"

// Files are read through it, as in the programs.
Q_IMPORT_PLUGIN(PngImagePlugin)

namespace {

using kestrava::kit::DecodePng;
using kestrava::kit::DecodePngAhead;

constexpr int kSide = 23;  // odd, so that rows are padded

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray SaveAsPng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return bytes;
}

// Every pixel differs from its neighbours in colour and, where the format has it, in alpha.
QImage Pattern(QImage::Format format) {
  QImage argb(kSide, kSide, QImage::Format_ARGB32);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      argb.setPixel(x, y, qRgba(x * 11, y * 11, (x * y) % 256, (x + y) * 5 % 256));
    }
  }
  if (format == QImage::Format_Indexed8) {
    QImage indexed(kSide, kSide, QImage::Format_Indexed8);
    indexed.setColorTable(
        {qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 128), qRgb(0, 200, 90), qRgb(255, 255, 255)});
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) indexed.setPixel(x, y, static_cast<uint>((x + 2 * y) % 4));
    }
    return indexed;
  }
  return argb.convertToFormat(format);
}

bool SameWithin(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

struct Kind {
  const char* name;
  QImage::Format written;
  bool transparent;
  int tolerance;  // 16-bit samples round to 8 bits one way or the other
};

TEST(PngImagePlugin, EveryKindOfFileDecodesToThePixelsWritten) {
  const Kind kinds[] = {
      {"RGBA, 8 bits", QImage::Format_ARGB32, true, 0},
      {"RGB, 8 bits", QImage::Format_RGB32, false, 0},
      {"palette with transparency", QImage::Format_Indexed8, true, 0},
      {"grey, 8 bits", QImage::Format_Grayscale8, false, 0},
      {"RGBA, 16 bits", QImage::Format_RGBA64, true, 1},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const QImage written = Pattern(kind.written);
    const QImage decoded = DecodePng(SaveAsPng(written));
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.size(), written.size());
    const QImage::Format format =
        kind.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    EXPECT_EQ(decoded.format(), format);
    const QImage expected = written.convertToFormat(format);
    int differing = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        if (!SameWithin(decoded.pixel(x, y), expected.pixel(x, y), kind.tolerance)) ++differing;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(PngImagePlugin, DamagedFilesDecodeToNothing) {
  const QByteArray good = SaveAsPng(Pattern(QImage::Format_ARGB32));
  QByteArray corrupted = good;
  for (qsizetype i = 40; i < corrupted.size(); i += 7)
    corrupted[i] = static_cast<char>(corrupted[i] ^ 0x5A);
  const struct {
    const char* name;
    QByteArray data;
  } cases[] = {
      {"empty", QByteArray()},
      {"signature only", good.left(8)},
      {"cut in its pixels", good.left(good.size() / 2)},
      {"pixels scrambled", corrupted},
      {"not a PNG file", QByteArray("GIF89a and then some bytes that are not a picture")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(DecodePng(c.data).isNull());
    QImage throughQt;
    EXPECT_FALSE(throughQt.loadFromData(c.data, "PNG"));
  }
}

// The PNG chunks' checksum (CRC-32, ISO 3309), for headers made up by the tests.
uint32_t PngCrc(const QByteArray& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char byte : bytes) {
    crc ^= static_cast<uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void PutBigEndian(QByteArray& bytes, qsizetype at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// A small file whose header declares width x height pixels (its pixels are those of a small
// picture, so it would fail late, after the allocation).
QByteArray DeclaringSize(uint32_t width, uint32_t height) {
  QByteArray bytes = SaveAsPng(Pattern(QImage::Format_ARGB32));
  constexpr qsizetype kIhdrType = 12;  // after the signature and the chunk's length
  constexpr qsizetype kIhdrData = 16;
  constexpr qsizetype kIhdrDataSize = 13;
  PutBigEndian(bytes, kIhdrData, width);
  PutBigEndian(bytes, kIhdrData + 4, height);
  PutBigEndian(bytes, kIhdrData + kIhdrDataSize, PngCrc(bytes.mid(kIhdrType, 4 + kIhdrDataSize)));
  return bytes;
}

// A picture whose header asks for more than Qt lets an image take is refused before anything is
// allocated, with a line naming its file, however it is read.
TEST(PngImagePlugin, APictureLargerThanQtsImageLimitIsRefusedAndNamed) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const int limitMegabytes = QImageReader::allocationLimit();
  ASSERT_GT(limitMegabytes, 0);
  const struct {
    const char* name;
    uint32_t width;
    uint32_t height;
  } cases[] = {
      {"20000 x 20000 (1.6 GB)", 20000, 20000},
      {"just over the limit", 1024, static_cast<uint32_t>(limitMegabytes) * 256 + 1},
      {"beyond what QImage can address", 60000, 60000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = folder.filePath(QStringLiteral("large.png"));
    WriteFile(file, DeclaringSize(c.width, c.height));
    const QString size = QStringLiteral("%1x%2").arg(c.width).arg(c.height);
    const struct {
      const char* how;
      std::function<QImage()> read;
    } reads[] = {
        {"from memory", [&] { return DecodePng(DeclaringSize(c.width, c.height), file); }},
        {"by Qt", [&] { return QImage(file); }},
        {"decoded ahead",
         [&] {
           DecodePngAhead(file);
           return QImage(file);
         }},
    };
    for (const auto& r : reads) {
      SCOPED_TRACE(r.how);
      kestrava::testing::TraceCapture traces;
      EXPECT_TRUE(r.read().isNull());
      EXPECT_GE(traces.CountContaining({file, size}), 1)
          << traces.Lines().join(u'\n').toStdString();
    }
  }
  // Within the limit the same header would be honoured: the picture's own size is read.
  EXPECT_EQ(DecodePng(DeclaringSize(kSide, kSide)).size(), QSize(kSide, kSide));
}

// A file decoded ahead is read once from the picture it held when it was asked for (the file is
// rewritten in between to tell the two apart), then from the file again; a failed decode ahead
// stands in for nothing. The reader finds the file under another spelling of its path, and an
// "@2x" file keeps its scale.
TEST(PngImagePlugin, AFileDecodedAheadIsReadOnceFromThatPicture) {
  const QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
  const QImage before =
      Pattern(QImage::Format_ARGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage after = before.mirrored(true, false);
  const QByteArray damaged = SaveAsPng(before).left(60);
  const struct {
    const char* name;
    const char* file;
    const char* askedAs;
    QByteArray ahead;
    QImage firstRead;
    qreal scale;
  } cases[] = {
      {"decoded ahead", "a.png", "a.png", SaveAsPng(before), before, 1.0},
      {"damaged when asked for", "b.png", "b.png", damaged, after, 1.0},
      {"asked for by another path", "c.png", "sub/../c.png", SaveAsPng(before), before, 1.0},
      {"double-size file", "d@2x.png", "d@2x.png", SaveAsPng(before), before, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = folder.filePath(QString::fromUtf8(c.file));
    WriteFile(file, c.ahead);
    DecodePngAhead(folder.filePath(QString::fromUtf8(c.askedAs)));
    WriteFile(file, SaveAsPng(after));

    const QImage first(file);
    EXPECT_EQ(first.convertToFormat(QImage::Format_ARGB32_Premultiplied), c.firstRead);
    EXPECT_EQ(first.devicePixelRatio(), c.scale);
    EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied), after)
        << "the file again";
  }
}

}  // namespace
