// kestrava-keyboard-picture: build-time generator of the keyboard picture of the skin.
//
//   kestrava-keyboard-picture OUTPUT-FOLDER
//
// Writes keyboard_normal, keyboard_floating, keyboard_checked, keyboard_pressed and
// keyboard_demo as PNG, each also as name@2x.png for 200% scale, and keyboard_positions.xml, the
// key-region file that goes with them. The skin names them "main:img_keboard_normal_png",
// "main:img_keboard_floating_png", "main:img_keboard_checked_png",
// "main:img_keboard_pressed_png" and "main:img_keboard_demo_png".
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/keyboard_picture/keyboard_layout.h"
#include "tools/keyboard_picture/keyboard_picture_painter.h"

namespace {

using kestrava::tools::KeyboardLayout;
using kestrava::tools::KeyboardPicturePainter;
using Picture = KeyboardPicturePainter::Picture;

struct PictureFile {
  Picture picture;
  const char* stem;
};

constexpr PictureFile kPictures[] = {
    {Picture::kNormal, "keyboard_normal"},   {Picture::kFloating, "keyboard_floating"},
    {Picture::kChecked, "keyboard_checked"}, {Picture::kPressed, "keyboard_pressed"},
    {Picture::kDemo, "keyboard_demo"},
};
constexpr int kScales[] = {1, 2};
constexpr const char* kRegionFile = "keyboard_positions.xml";

bool WritePng(const QImage& image, const std::filesystem::path& file) {
  QImageWriter writer(QString::fromStdString(file.string()), "png");
  if (writer.write(image)) return true;
  std::fprintf(stderr, "kestrava-keyboard-picture: cannot write %s: %s\n", file.string().c_str(),
               writer.errorString().toUtf8().constData());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrava-keyboard-picture OUTPUT-FOLDER\n");
    return 2;
  }
  // Drawing text needs a GUI application, but never a display: this runs in the build.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "kestrava-keyboard-picture: cannot create %s: %s\n",
                 folder.string().c_str(), error.message().c_str());
    return 1;
  }
  for (const PictureFile& file : kPictures) {
    for (int scale : kScales) {
      // Appended piece by piece: GCC 12 warns falsely about restrict on the chained + at -O3.
      std::string name = file.stem;
      if (scale != 1) name.append("@").append(std::to_string(scale)).append("x");
      name.append(".png");
      if (!WritePng(KeyboardPicturePainter::Draw(file.picture, scale), folder / name)) return 1;
    }
  }
  std::string message;
  if (!KeyboardLayout::WriteRegionFile(folder / kRegionFile, message)) {
    std::fprintf(stderr, "kestrava-keyboard-picture: %s\n", message.c_str());
    return 1;
  }
  return 0;
}
