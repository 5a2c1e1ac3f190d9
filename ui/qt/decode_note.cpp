// SPDX-License-Identifier: MIT
#include "ui/qt/decode_note.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <QAccessible>
#include <QAccessibleEvent>
#include <QFontMetrics>
#include <QPalette>

#include "ui/form/form_rules.h"

namespace {
// Shows a label beside an anchor widget and hides it again by a timer. Show keeps the full text in
// text_, Place sizes the label and writes a fitted version into it, and the timer is started last.
constexpr int kGap = 6;      // from "Create File", and from the window's edge
constexpr int kPadding = 4;  // around the text, inside the frame
}  // namespace

DecodeNote::DecodeNote(QWidget* window, QWidget* anchor) : QLabel(window), anchor_(anchor) {
  setObjectName(QStringLiteral("DecodeNote"));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Drawn as the system draws tooltips.
  setForegroundRole(QPalette::ToolTipText);
  setBackgroundRole(QPalette::ToolTipBase);
  setAutoFillBackground(true);
  setFrameShape(QFrame::Box);
  // Frame and margin together make kPadding, which Place relies on; a 1-pixel frame leaves a
  // margin of 3. frameWidth() depends on the shape set just before.
  setMargin(kPadding - frameWidth());
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  hide();
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { hide(); });
}

void DecodeNote::Show(const QString& text) {
  // Otherwise the previous note's countdown could hide this one early.
  timer_.stop();
  text_ = text;
  if (text.isEmpty()) {
    hide();
    return;
  }
  Place();
  setToolTip(text);
  setAccessibleName(text);
  show();
  raise();
  QAccessibleEvent shown(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&shown);
  timer_.start(form::kNoteShownMs);
}

void DecodeNote::Place() {
  const QWidget* window = parentWidget();
  // Relative to the anchor's parent, so the anchor must be a direct child of the window.
  const QRect beside = anchor_->geometry();
  // QRect::right() is the last pixel inside, hence + 1: x 10, width 75 gives 84, so left is 91.
  const int left = beside.right() + 1 + kGap;
  const int width = std::max(0, window->width() - left - kGap);
  setGeometry(left, beside.top(), width, beside.height());
  const int room = std::max(0, width - 2 * kPadding);
  const QFontMetrics metrics = fontMetrics();
  const std::string fitted = form::FittedNoteText(text_.toStdString(), [&](std::string_view text) {
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) <= room;
  });
  setText(QString::fromStdString(fitted));
}
