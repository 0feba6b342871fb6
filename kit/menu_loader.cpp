#include "kit/menu_loader.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QVariant>
#include <QXmlStreamReader>

#include "kit/skin.h"
#include "kit/trace.h"

namespace kestrava::kit {

namespace {

// The shown text is replaced by its translation, so the source text is kept apart as the key for
// the next language.
constexpr const char* kSourceTextProperty = "kitSourceText";

// Keeps a loaded menu's texts in the current language.
class MenuTranslator : public QObject {
 public:
  MenuTranslator(QMenu* menu, QByteArray context)
      : QObject(menu), menu_(menu), context_(std::move(context)) {
    menu->installEventFilter(this);
    Retranslate(menu);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == menu_ && event->type() == QEvent::LanguageChange) Retranslate(menu_);
    return QObject::eventFilter(watched, event);
  }

 private:
  void Retranslate(QMenu* menu) {
    for (QAction* action : menu->actions()) {
      const QByteArray source = action->property(kSourceTextProperty).toByteArray();
      // Separators carry no source text and are passed over.
      if (!source.isEmpty()) {
        action->setText(QCoreApplication::translate(context_.constData(), source.constData()));
      }
      if (QMenu* submenu = action->menu()) Retranslate(submenu);
    }
  }

  QMenu* menu_;
  QByteArray context_;
};

void ReadItems(QXmlStreamReader& reader, QMenu* menu, const Skin& skin, const QString& resourceName,
               const std::function<void(int)>& onCommand, int depth) {
  while (reader.readNextStartElement()) {
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString text = attributes.value(QLatin1String("text")).toString();
    if (reader.name() == QLatin1String("separator")) {
      menu->addSeparator();
      reader.skipCurrentElement();
    } else if (reader.name() == QLatin1String("menu") && depth >= MenuLoader::kMaxDepth) {
      // Each level is a call and a menu: a file of nothing but nested menus would use up the
      // stack.
      Trace(QStringLiteral("menu \"%1\", line %2: submenus nested deeper than %3; left out")
                .arg(resourceName)
                .arg(reader.lineNumber())
                .arg(MenuLoader::kMaxDepth));
      reader.skipCurrentElement();
    } else if (reader.name() == QLatin1String("menu")) {
      QMenu* submenu = menu->addMenu(text);
      submenu->menuAction()->setProperty(kSourceTextProperty, text.toUtf8());
      ReadItems(reader, submenu, skin, resourceName, onCommand, depth + 1);
    } else if (reader.name() == QLatin1String("item")) {
      QAction* action = menu->addAction(text);
      action->setProperty(kSourceTextProperty, text.toUtf8());
      const QString icon = attributes.value(QLatin1String("icon")).toString();
      if (!icon.isEmpty()) action->setIcon(QIcon(skin.Image(icon)));
      bool ok = false;
      const int id = attributes.value(QLatin1String("id")).toInt(&ok);
      if (ok) {
        action->setData(id);
        QObject::connect(action, &QAction::triggered, menu, [onCommand, id] {
          if (onCommand) onCommand(id);
        });
      } else {
        action->setEnabled(false);
        Trace(QStringLiteral("menu \"%1\", line %2: item \"%3\" has no command id")
                  .arg(resourceName)
                  .arg(reader.lineNumber())
                  .arg(text));
      }
      reader.skipCurrentElement();
    } else {
      Trace(QStringLiteral("menu \"%1\", line %2: <%3> is not a menu element; skipped")
                .arg(resourceName)
                .arg(reader.lineNumber())
                .arg(reader.name().toString()));
      reader.skipCurrentElement();
    }
  }
}

}  // namespace

QMenu* MenuLoader::Load(const Skin& skin, const QString& resourceName, QWidget* owner,
                        CommandHandler onCommand) {
  const std::optional<QByteArray> xml = skin.Resources().Read(resourceName);
  if (!xml) return nullptr;
  QXmlStreamReader reader(*xml);
  if (!reader.readNextStartElement() || reader.name() != QLatin1String("menu")) {
    Trace(QStringLiteral("menu \"%1\" does not start with <menu>").arg(resourceName));
    return nullptr;
  }
  auto* menu = new QMenu(owner);
  const QByteArray context = reader.attributes().value(QLatin1String("context")).toUtf8();
  ReadItems(reader, menu, skin, resourceName, onCommand, 1);
  if (reader.hasError()) {
    Trace(QStringLiteral("menu \"%1\", line %2: %3; the menu is left out")
              .arg(resourceName)
              .arg(reader.lineNumber())
              .arg(reader.errorString()));
    delete menu;
    return nullptr;
  }
  new MenuTranslator(menu, context);
  return menu;
}

}  // namespace kestrava::kit
