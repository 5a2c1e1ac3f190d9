// SPDX-License-Identifier: MIT
// Where the window and its dialogs go: inside the available area, and a
// dialog beside the window rather than over it.
#include <QtTest>

#include "ui/qt/window_placement.h"

// Checks the arithmetic of KeptInside and PlaceBeside on fixed rectangles, with no window or
// screen involved. Each _data slot fills the rows that the slot of the same name then runs through
// one by one. The slots without rows cover an offset area and owners that leave no room below or
// above.
class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void keptInsideMovesTheFrameIntoTheArea_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("expected");
    // Area: 0,0 1024x768.
    QTest::newRow("already inside stays") << QRect(192, 114, 377, 134) << QPoint(192, 114);
    // The far edges limit the corner: 1024 - 377 = 647 and 768 - 134 = 634.
    QTest::newRow("past the right and bottom edges") << QRect(900, 700, 377, 134) << QPoint(647, 634);
    QTest::newRow("above and left of the area") << QRect(-50, -20, 377, 134) << QPoint(0, 0);
    QTest::newRow("wider and taller than the area keeps its top-left corner in it")
        << QRect(384, 228, 1500, 900) << QPoint(0, 0);
  }
  void keptInsideMovesTheFrameIntoTheArea() {
    QFETCH(QRect, frame);
    QFETCH(QPoint, expected);
    QCOMPARE(KeptInside(frame, QRect(0, 0, 1024, 768)), expected);
  }

  void keptInsideRespectsAnAreaNotAtTheOrigin() {
    // A panel at the top and a second screen to the right.
    QCOMPARE(KeptInside(QRect(1000, 0, 400, 100), QRect(1024, 30, 800, 570)), QPoint(1024, 30));
    // The limits count from the area's own origin: 1024 + 800 - 400 = 1424 and 30 + 570 - 100 =
    // 500.
    QCOMPARE(KeptInside(QRect(1700, 550, 400, 100), QRect(1024, 30, 800, 570)), QPoint(1424, 500));
  }

  void dialogGoesBesideTheOwnerWithoutCoveringIt_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QPoint>("expected");
    // Dialog 640x460 in an area of 1024x768.
    QTest::newRow("room below: below, aligned left") << QRect(192, 114, 377, 134) << QPoint(192, 248);
    // Below would end at 734 + 460 = 1194, past 768, so the top is 600 - 460 = 140.
    QTest::newRow("near the bottom: above") << QRect(192, 600, 377, 134) << QPoint(192, 140);
    QTest::newRow("aligned as far as the area allows") << QRect(600, 114, 377, 134) << QPoint(384, 248);
  }
  void dialogGoesBesideTheOwnerWithoutCoveringIt() {
    QFETCH(QRect, owner);
    QFETCH(QPoint, expected);
    const QSize dialog(640, 460);
    const QRect area(0, 0, 1024, 768);
    const QPoint corner = PlaceBeside(dialog, owner, area);
    QCOMPARE(corner, expected);
    QVERIFY(area.contains(QRect(corner, dialog)));
    // QRect's right and bottom are inclusive, so rectangles that merely touch do not intersect.
    QVERIFY(!QRect(corner, dialog).intersects(owner));
  }

  void dialogBesideWhenNeitherBelowNorAboveFits() {
    const QRect owner(10, 250, 300, 200);
    const QPoint corner = PlaceBeside(QSize(640, 460), owner, QRect(0, 0, 1024, 768));
    // Below ends at 910 and above starts at -210; to the right, 310 + 640 = 950 still fits.
    QCOMPARE(corner, QPoint(310, 250));
  }

  void dialogThatCannotAvoidTheOwnerIsCentredOnItInsideTheArea() {
    const QRect owner(330, 330, 377, 134);
    const QRect area(0, 0, 1024, 768);
    const QSize dialog(640, 460);
    const QPoint corner = PlaceBeside(dialog, owner, area);
    QVERIFY(area.contains(QRect(corner, dialog)));
    QCOMPARE(QRect(corner, dialog).center(), owner.center());
    // Near an edge, still inside.
    const QPoint edge = PlaceBeside(dialog, QRect(0, 330, 500, 134), area);
    // Centring would put the left edge at about -70, so it is held at 0.
    QCOMPARE(edge, QPoint(0, 167));
  }
};

QTEST_APPLESS_MAIN(WindowPlacementTest)

#include "window_placement_test.moc"
