#include "kit/skin_damage.h"

#include <QCoreApplication>
#include <QDir>

#include "kit/message_box.h"
#include "kit/resource_provider.h"
#include "kit/trace.h"

namespace kestrava::kit {

QString SkinDamage::FileToBlame(const ResourceProvider& resources, const QString& layoutName) {
  const QString file = resources.ListedPath(layoutName);
  if (!resources.HasIndex() || file.isEmpty()) {
    return resources.Root() + QLatin1Char('/') + QLatin1String(ResourceProvider::kIndexFile);
  }
  return file;
}

int SkinDamage::Report(const ResourceProvider& resources, const QString& layoutName,
                       const QString& caption) {
  const QString file = QDir::toNativeSeparators(FileToBlame(resources, layoutName));
  Trace(QStringLiteral("the skin cannot make the main window from \"%1\" (%2); the program ends")
            .arg(layoutName, file));
  const QString text = QCoreApplication::translate("", kText).arg(file);
  MessageBox::AskPlain(nullptr, text, caption, MessageBox::Buttons::Ok);
  return kExitStatus;
}

}  // namespace kestrava::kit
