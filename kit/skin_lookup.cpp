#include "kit/skin_lookup.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtPlugin>

// Every program that shows the skin's pictures reads them with our PNG reader.
Q_IMPORT_PLUGIN(PngImagePlugin)
// Icons of the same file share their picture (kit/shared_icon_engine.h).
Q_IMPORT_PLUGIN(SharedIconEnginePlugin)

namespace kestrava::kit {

namespace {

// Set at start-up and when a skin is replaced; read by controls on the UI thread.
QMutex lookupMutex;
SkinImageLookup imageLookup;
SkinStringLookup stringLookup;
SkinStatesLookup statesLookup;
SkinDecodeAhead decodeAheadLookup;

}  // namespace

void SetSkinLookups(SkinImageLookup images, SkinStringLookup strings, SkinStatesLookup states,
                    SkinDecodeAhead decodeAhead) {
  QMutexLocker lock(&lookupMutex);
  imageLookup = std::move(images);
  stringLookup = std::move(strings);
  statesLookup = std::move(states);
  decodeAheadLookup = std::move(decodeAhead);
}

QPixmap SkinImage(const QString& name) {
  SkinImageLookup lookup;
  {
    QMutexLocker lock(&lookupMutex);
    lookup = imageLookup;
  }
  if (lookup) return lookup(name);
  return QPixmap(name);
}

void DecodeSkinImageAhead(const QString& name) {
  SkinDecodeAhead lookup;
  {
    QMutexLocker lock(&lookupMutex);
    lookup = decodeAheadLookup;
  }
  if (lookup) lookup(name);
}

int SkinImageStates(const QString& name) {
  SkinStatesLookup lookup;
  {
    QMutexLocker lock(&lookupMutex);
    lookup = statesLookup;
  }
  if (lookup) return lookup(name);
  return 1;
}

QString SkinString(const QString& name) {
  SkinStringLookup lookup;
  {
    QMutexLocker lock(&lookupMutex);
    lookup = stringLookup;
  }
  if (lookup) return lookup(name);
  return name;
}

}  // namespace kestrava::kit
