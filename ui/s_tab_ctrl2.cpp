#include "ui/s_tab_ctrl2.h"

#include <QEasingCurve>
#include <QPainter>
#include <QTabBar>

#include "ui/s_tab_page2.h"

namespace kestrava::ui {

namespace {

using Motion = STabPage2::Motion;

// The picture of a page switch: the page that goes and the page that comes, each moved or
// faded by the animation's progress.
class PageSwitchOverlay : public QWidget {
 public:
  explicit PageSwitchOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  void Start(QPixmap going, Motion out, QPixmap coming, Motion in) {
    going_ = std::move(going);
    coming_ = std::move(coming);
    out_ = out;
    in_ = in;
    progress_ = 0;
  }
  void SetProgress(double progress) {
    progress_ = progress;
    update();
  }
  void Clear() { going_ = coming_ = QPixmap(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    Draw(p, coming_, in_, /*coming=*/true);
    Draw(p, going_, out_, /*coming=*/false);
  }

 private:
  // Where a page stands at this point of the switch: an incoming page travels from off its
  // edge to its place, an outgoing one from its place off the opposite edge.
  void Draw(QPainter& p, const QPixmap& page, Motion motion, bool coming) {
    if (page.isNull()) return;
    if (!coming && motion == Motion::kNone) return;  // the old page is simply gone
    const double rest = coming ? 1.0 - progress_ : progress_;
    const double w = width(), h = height();
    double dx = 0, dy = 0, opacity = 1;
    const double sign = coming ? 1 : -1;
    switch (motion) {
      case Motion::kFade:
        opacity = coming ? progress_ : 1.0 - progress_;
        break;
      case Motion::kSlideLeft:
        dx = sign * rest * w;
        break;
      case Motion::kSlideRight:
        dx = -sign * rest * w;
        break;
      case Motion::kSlideUp:
        dy = sign * rest * h;
        break;
      case Motion::kSlideDown:
        dy = -sign * rest * h;
        break;
      case Motion::kNone:
        break;
    }
    p.setOpacity(opacity);
    p.drawPixmap(QPointF(dx, dy), page);
    p.setOpacity(1);
  }

  QPixmap going_, coming_;
  Motion out_ = Motion::kNone;
  Motion in_ = Motion::kNone;
  double progress_ = 0;
};

Motion OutMotionOf(QWidget* page) {
  auto* page2 = qobject_cast<STabPage2*>(page);
  return page2 ? page2->OutMotion() : Motion::kNone;
}

Motion InMotionOf(QWidget* page) {
  auto* page2 = qobject_cast<STabPage2*>(page);
  return page2 ? page2->InMotion() : Motion::kNone;
}

}  // namespace

STabCtrl2::STabCtrl2(QWidget* parent) : QTabWidget(parent) {
  headBackground_.SetStates(1);
  overlay_ = new PageSwitchOverlay(this);
  overlay_->hide();
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kSwitchMs);
  animation_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    static_cast<PageSwitchOverlay*>(overlay_)->SetProgress(value.toDouble());
  });
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    overlay_->hide();
    static_cast<PageSwitchOverlay*>(overlay_)->Clear();
  });
  connect(this, &QTabWidget::currentChanged, this, &STabCtrl2::OnCurrentChanged);
}

STabCtrl2::~STabCtrl2() { animation_.stop(); }

void STabCtrl2::SetTabHeadBackground(const QString& name) {
  headBackground_.Load(name, kTag, "tabHeadBgSkin");
  update();
}

bool STabCtrl2::IsAnimating() const { return animation_.state() == QAbstractAnimation::Running; }

void STabCtrl2::OnCurrentChanged(int index) {
  QWidget* going = shownPage_;
  QWidget* coming = widget(index);
  shownPage_ = coming;
  if (!going || !coming || going == coming || !isVisible()) return;
  const Motion out = OutMotionOf(going);
  const Motion in = InMotionOf(coming);
  if (out == Motion::kNone && in == Motion::kNone) return;

  animation_.stop();
  auto* overlay = static_cast<PageSwitchOverlay*>(overlay_);
  // The page that went is hidden by now; grab() still renders it as it last stood.
  overlay->Start(going->grab(), out, coming->grab(), in);
  overlay->setGeometry(QRect(coming->mapTo(this, QPoint(0, 0)), coming->size()));
  overlay->raise();
  overlay->show();
  animation_.start();
}

void STabCtrl2::paintEvent(QPaintEvent* event) {
  if (!headBackground_.IsNull()) {
    // Behind the heads, across the whole side they sit on.
    const QRect bar = tabBar()->geometry();
    const bool horizontal = tabPosition() == North || tabPosition() == South;
    const QRect head = horizontal ? QRect(0, bar.y(), width(), bar.height())
                                  : QRect(bar.x(), 0, bar.width(), height());
    QPainter painter(this);  // ends before the tab widget paints with its own
    headBackground_.Draw(painter, head, 0);
  }
  QTabWidget::paintEvent(event);
}

}  // namespace kestrava::ui
