#include "kit/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "kit/control_registry.h"
#include "kit/layout_loader.h"
#include "kit/named_ids.h"
#include "kit/skin.h"
#include "kit/trace.h"

namespace kestrava::kit {

namespace {

using Answer = MessageBox::Answer;
using Buttons = MessageBox::Buttons;

constexpr int kIconSize = 32;
constexpr int kOkCode = 1;  // QDialog's result for our OK button; any other result is Cancel

// One question asked from a thread other than the UI thread.
struct Pending {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  Answer answer = Answer::Cancel;

  // The first answer stands. Close and the posted call can both reach the same question, and the
  // later one changes nothing.
  void Finish(Answer a) {
    std::lock_guard lock(mutex);
    if (done) return;
    done = true;
    answer = a;
    answered.notify_all();
  }
};

// Where questions from other threads go: an object on the UI thread they are posted to, and the
// questions still waiting, which are answered Cancel once the program ends its event loop.
class Broker {
 public:
  static Broker& Instance() {
    static Broker broker;
    return broker;
  }

  bool Closing() {
    std::lock_guard lock(mutex_);
    return closing_;
  }

  // Posts ask() to the UI thread and waits for its answer.
  Answer AskOnUiThread(std::function<Answer()> ask) {
    // Shared by this thread, the waiting set and the posted closure, since the closure can outlive
    // this call when Close answers first.
    auto pending = std::make_shared<Pending>();
    {
      std::lock_guard lock(mutex_);
      // Checked under the same lock as the insert: either Close finds the question in the set, or
      // the question sees closing_ here. The queued call below only posts, so ask() does not run
      // while the lock is held.
      if (closing_ || !host_) return Answer::Cancel;
      waiting_.insert(pending);
      QMetaObject::invokeMethod(
          host_,
          [this, pending, ask = std::move(ask)] {
            // Closing() has released the broker's lock before ask() starts, so other threads can
            // still post questions while a dialog is open.
            pending->Finish(Closing() ? Answer::Cancel : ask());
          },
          Qt::QueuedConnection);
    }
    std::unique_lock wait(pending->mutex);
    // The condition covers an answer given before the wait begins, as well as wake-ups without
    // one.
    pending->answered.wait(wait, [&pending] { return pending->done; });
    const Answer answer = pending->answer;
    // Released before taking the broker's lock. Close locks the broker first and the question
    // second, so holding them here in the opposite order could deadlock.
    wait.unlock();
    std::lock_guard lock(mutex_);
    waiting_.erase(pending);
    return answer;
  }

  // On the UI thread, as the application starts: from then on the end of its event loop is
  // known here, even if no thread asked anything before it.
  void Attach(QCoreApplication* app) {
    std::lock_guard lock(mutex_);
    closing_ = false;
    // Queued calls run on the thread that creates this object, so Attach has to run on the UI
    // thread.
    host_ = new QObject;
    QObject::connect(app, &QCoreApplication::aboutToQuit, host_, [this] { Close(); });
    // Also covers an application destroyed without its event loop having run. Close takes the lock
    // itself and the mutex is not recursive, so it must come before the lock_guard here.
    QObject::connect(app, &QObject::destroyed, [this] {
      Close();
      std::lock_guard lock(mutex_);
      delete host_;
      host_ = nullptr;
    });
  }

 private:
  void Close() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // The entries stay in the set; each waiting thread removes its own after it wakes.
    for (const std::shared_ptr<Pending>& pending : waiting_) pending->Finish(Answer::Cancel);
  }

  std::mutex mutex_;
  QObject* host_ = nullptr;
  bool closing_ = false;
  std::set<std::shared_ptr<Pending>> waiting_;
};

void AttachToApplication() { Broker::Instance().Attach(QCoreApplication::instance()); }

// Runs in every application's constructor (the program's only one), on its UI thread.
Q_COREAPP_STARTUP_FUNCTION(AttachToApplication)

QString Translate(const QString& context, const QString& text) {
  return QCoreApplication::translate(context.toUtf8().constData(), text.toUtf8().constData());
}

QPixmap WarningIcon(const QWidget* widget) {
  return widget->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(kIconSize, kIconSize);
}

// The skin's box as a dialog; null when the skin has none or it lacks its first button.
QDialog* BuildFromSkin(QWidget* owner, const QString& text, const QString& caption,
                       const QString& context, Buttons buttons) {
  Skin* skin = Skin::Current();
  if (!skin || !skin->Resources().Has(QString::fromUtf8(MessageBox::kSkinLayout))) return nullptr;
  // The box uses Qt's own widgets only, found by name.
  const ControlRegistry noControls;
  const NamedIds noIds;
  LayoutLoader loader(*skin, noControls, noIds);
  QWidget* form = loader.Load(QString::fromUtf8(MessageBox::kSkinLayout));
  if (!form) return nullptr;
  auto* first = form->findChild<QAbstractButton*>(QStringLiteral("button1st"));
  // This button is the only one wired to the OK answer, so a layout without it is of no use and
  // the plain box takes over.
  if (!first) {
    Trace(QStringLiteral("skin layout \"%1\" has no button \"button1st\"; a plain box is shown")
              .arg(QString::fromUtf8(MessageBox::kSkinLayout)));
    delete form;
    return nullptr;
  }
  auto* dialog = qobject_cast<QDialog*>(form);
  if (!dialog) {
    dialog = new QDialog;
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
  }
  // The flags are passed again because setParent without them would clear the window type and
  // embed the dialog in the owner's window.
  if (owner) dialog->setParent(owner->window(), dialog->windowFlags() | Qt::Dialog);

  // The labels and the other two buttons are optional in a skin; those it lacks are passed over.
  if (auto* label = form->findChild<QLabel*>(QStringLiteral("msgtext"))) label->setText(text);
  if (auto* title = form->findChild<QLabel*>(QStringLiteral("msgtitle"))) title->setText(caption);
  if (auto* icon = form->findChild<QLabel*>(QStringLiteral("msgicon"))) {
    icon->setPixmap(WarningIcon(dialog));
  }
  auto* second = form->findChild<QAbstractButton*>(QStringLiteral("button2nd"));
  auto* third = form->findChild<QAbstractButton*>(QStringLiteral("button3rd"));

  const QString ok = Translate(context, QStringLiteral("OK"));
  first->setText(ok);
  first->setAccessibleName(ok);
  QObject::connect(first, &QAbstractButton::clicked, dialog, [dialog] { dialog->done(kOkCode); });
  // In a box with OK alone the second button is hidden; closing the dialog still counts as Cancel.
  if (second) {
    if (buttons == Buttons::OkCancel) {
      const QString cancel = Translate(context, QStringLiteral("Cancel"));
      second->setText(cancel);
      second->setAccessibleName(cancel);
      QObject::connect(second, &QAbstractButton::clicked, dialog, &QDialog::reject);
    } else {
      second->hide();
    }
  }
  if (third) third->hide();
  return dialog;
}

// The same controls as the skin's box, laid out plainly.
QDialog* BuildPlain(QWidget* owner, const QString& text, const QString& context, Buttons buttons) {
  auto* dialog = new QDialog(owner ? owner->window() : nullptr);
  auto* icon = new QLabel(dialog);
  icon->setObjectName(QStringLiteral("msgicon"));
  icon->setPixmap(WarningIcon(dialog));
  icon->setAlignment(Qt::AlignTop);
  auto* label = new QLabel(text, dialog);
  label->setObjectName(QStringLiteral("msgtext"));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(label, 1);

  auto* box = new QDialogButtonBox(dialog);
  const QString ok = Translate(context, QStringLiteral("OK"));
  QPushButton* okButton = box->addButton(ok, QDialogButtonBox::AcceptRole);
  okButton->setObjectName(QStringLiteral("button1st"));
  okButton->setAccessibleName(ok);
  okButton->setDefault(true);
  QObject::connect(okButton, &QAbstractButton::clicked, dialog,
                   [dialog] { dialog->done(kOkCode); });
  if (buttons == Buttons::OkCancel) {
    const QString cancel = Translate(context, QStringLiteral("Cancel"));
    QPushButton* cancelButton = box->addButton(cancel, QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("button2nd"));
    cancelButton->setAccessibleName(cancel);
    QObject::connect(cancelButton, &QAbstractButton::clicked, dialog, &QDialog::reject);
  }

  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(row);
  layout->addWidget(box);
  return dialog;
}

enum class Look { kSkin, kPlain };

Answer ShowOnUiThread(QWidget* owner, const QString& text, const QString& caption, Buttons buttons,
                      Look look) {
  const QString context = TranslationContextOf(owner);
  const QString shownText = Translate(context, text);
  const QString shownCaption = Translate(context, caption);
  QPointer<QDialog> dialog;
  if (look == Look::kSkin) dialog = BuildFromSkin(owner, shownText, shownCaption, context, buttons);
  if (!dialog) dialog = BuildPlain(owner, shownText, context, buttons);
  dialog->setObjectName(QString::fromUtf8(MessageBox::kObjectName));
  dialog->setWindowTitle(shownCaption);
  dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  const int result = dialog->exec();
  // The owner may have been closed meanwhile, and the dialog with it.
  if (dialog) delete dialog.data();
  return result == kOkCode ? Answer::Ok : Answer::Cancel;
}

Answer Show(QWidget* owner, const QString& text, const QString& caption, Buttons buttons,
            Look look) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    Trace(QStringLiteral("message box \"%1\" asked without a window application; answered Cancel")
              .arg(text));
    return Answer::Cancel;
  }
  if (QThread::currentThread() == app->thread()) {
    if (Broker::Instance().Closing()) return Answer::Cancel;
    return ShowOnUiThread(owner, text, caption, buttons, look);
  }
  QPointer<QWidget> guardedOwner(owner);
  return Broker::Instance().AskOnUiThread([guardedOwner, text, caption, buttons, look] {
    return ShowOnUiThread(guardedOwner.data(), text, caption, buttons, look);
  });
}

}  // namespace

MessageBox::Answer MessageBox::Ask(QWidget* owner, const QString& text, const QString& caption,
                                   Buttons buttons) {
  return Show(owner, text, caption, buttons, Look::kSkin);
}

MessageBox::Answer MessageBox::AskPlain(QWidget* owner, const QString& text, const QString& caption,
                                        Buttons buttons) {
  return Show(owner, text, caption, buttons, Look::kPlain);
}

}  // namespace kestrava::kit
