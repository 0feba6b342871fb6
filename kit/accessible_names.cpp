#include "kit/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include "kit/accessible_roles.h"

namespace kestrava::kit {

namespace {

// Marks the controls whose name came from here, so a language change may replace it; names the
// layout gave are left alone.
constexpr const char* kDerivedProperty = "kitDerivedAccessibleName";

bool IsInteractive(const QWidget* widget) {
  return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
         qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
         qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QTabBar*>(widget);
}

QString WithoutMnemonic(QString text) {
  // "&&" is a literal ampersand; a single '&' only marks the shortcut letter.
  text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text.trimmed();
}

QString VisibleText(const QWidget* widget) {
  if (auto* button = qobject_cast<const QAbstractButton*>(widget))
    return WithoutMnemonic(button->text());
  if (auto* line = qobject_cast<const QLineEdit*>(widget)) return line->placeholderText();
  if (auto* text = qobject_cast<const QTextEdit*>(widget)) return text->placeholderText();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return plain->placeholderText();
  return {};
}

QString BuddyText(const QWidget* root, const QWidget* widget) {
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (label->buddy() == widget) return WithoutMnemonic(label->text());
  }
  return {};
}

}  // namespace

void AccessibleNames::Apply(QWidget* root) {
  if (!root) return;
  // The roles and acts of the controls named here, before any tool asks for them.
  AccessibleRoles::Install();
  if (root->findChild<AccessibleNames*>(QString(), Qt::FindDirectChildrenOnly)) return;
  auto* names = new AccessibleNames(root);
  names->NameControls();
}

AccessibleNames::AccessibleNames(QWidget* root) : QObject(root), root_(root) {
  root->installEventFilter(this);
}

bool AccessibleNames::eventFilter(QObject* watched, QEvent* event) {
  // The root sees the change before its children retranslate; name them once they have.
  if (watched == root_ && event->type() == QEvent::LanguageChange && !queued_) {
    queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          queued_ = false;
          NameControls();
        },
        Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void AccessibleNames::NameControls() {
  for (QWidget* widget : root_->findChildren<QWidget*>()) {
    if (!IsInteractive(widget)) continue;
    const bool derived = widget->property(kDerivedProperty).toBool();
    if (!derived && !widget->accessibleName().isEmpty()) continue;
    QString name = VisibleText(widget);
    if (name.isEmpty()) name = BuddyText(root_, widget);
    if (name.isEmpty()) name = widget->toolTip();
    if (name.isEmpty()) continue;
    widget->setAccessibleName(name);
    widget->setProperty(kDerivedProperty, true);
  }
}

}  // namespace kestrava::kit
