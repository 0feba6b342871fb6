// kestrava-svg-render: turns the skin's drawings (SVG, kept as text in uires/) into the PNG files
// the skin uses, at build time, so that the program needs no SVG support at run time.
//
//   kestrava-svg-render OUTPUT-FOLDER DRAWING.svg...
//
// Writes OUTPUT-FOLDER/<name>.png at the drawing's own size and <name>@2x.png at twice it, for
// screens scaled to 200%.
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int kScales[] = {1, 2};
constexpr int kUsage = 2;

bool Render(const QString& drawing, const std::filesystem::path& folder) {
  QSvgRenderer renderer(drawing);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "kestrava-svg-render: %s is not a drawing it can read\n",
                 qUtf8Printable(drawing));
    return false;
  }
  const QSize size = renderer.defaultSize();
  if (size.isEmpty()) {
    std::fprintf(stderr, "kestrava-svg-render: %s has no size\n", qUtf8Printable(drawing));
    return false;
  }
  const QString stem = QFileInfo(drawing).completeBaseName();
  for (int scale : kScales) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size * scale)));
    }
    QString name = stem;
    if (scale != 1) name += QStringLiteral("@%1x").arg(scale);
    name += QStringLiteral(".png");
    const QString file = QString::fromStdString((folder / name.toStdString()).string());
    if (!image.save(file, "png")) {
      std::fprintf(stderr, "kestrava-svg-render: cannot write %s\n", qUtf8Printable(file));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestrava-svg-render OUTPUT-FOLDER DRAWING.svg...\n");
    return kUsage;
  }
  // Painting needs a GUI application, never a display: this runs in the build.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "kestrava-svg-render: cannot create %s: %s\n", folder.string().c_str(),
                 error.message().c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    if (!Render(QString::fromLocal8Bit(argv[i]), folder)) return 1;
  }
  return 0;
}
