/*
 * Checks the conversion between design units and panel pixels in both directions, at a scale of
 * 1.2 (1100x550 units on 1320x660 pixels). The expected numbers are written out, so they fix the
 * rounding as well as the scale. The way back takes its scale from the size of the widget it is
 * given, which is why those rows carry a size.
 */
#include "DesignGrid.h"

#include <QWidget>
#include <QtTest>

class TestDesignGrid : public QObject
{
    Q_OBJECT

private slots:
    void scalesToPanel_data();
    void scalesToPanel();
    void mapsBackToDesignUnits_data();
    void mapsBackToDesignUnits();
    void widgetWithoutAreaMapsNothing();
};

void TestDesignGrid::scalesToPanel_data()
{
    QTest::addColumn<QRect>("design");
    QTest::addColumn<QRect>("pixels");

    QTest::newRow("minimise button") << DesignGrid::minimizeButtonRect << QRect(1145, 34, 41, 41);
    QTest::newRow("close button") << DesignGrid::closeButtonRect << QRect(1193, 34, 41, 41);
    // Each number is rounded by itself: 735.6, 304.8, 249.6 and 33.6 become 736, 305, 250 and 34.
    QTest::newRow("password field") << QRect(613, 254, 208, 28) << QRect(736, 305, 250, 34);
    QTest::newRow("status line") << QRect(607, 320, 222, 28) << QRect(728, 384, 266, 34);
    QTest::newRow("register button") << QRect(619, 426, 198, 53) << QRect(743, 511, 238, 64);
}

void TestDesignGrid::scalesToPanel()
{
    QFETCH(QRect, design);
    QFETCH(QRect, pixels);
    QCOMPARE(DesignGrid::scaledRect(design), pixels);
    QCOMPARE(DesignGrid::scaledSize(design.size()), pixels.size());
}

void TestDesignGrid::mapsBackToDesignUnits_data()
{
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPoint>("design");

    QTest::newRow("panel centre") << QSize(1320, 660) << QPoint(660, 330) << QPoint(550, 275);
    // 3 / 1.2 is 2.5.
    QTest::newRow("half rounds up") << QSize(1320, 660) << QPoint(3, 3) << QPoint(3, 3);
    QTest::newRow("just below half") << QSize(1320, 660) << QPoint(1, 1) << QPoint(1, 1);
    QTest::newRow("fourth tab start") << QSize(1320, 660) << QPoint(712, 110) << QPoint(593, 92);
    // -3 / 1.2 is -2.5 and becomes -2, so halves go up below zero too.
    QTest::newRow("outside, negative") << QSize(1320, 660) << QPoint(-6, -3) << QPoint(-5, -2);
    QTest::newRow("design size") << QSize(1100, 550) << QPoint(593, 92) << QPoint(593, 92);
}

void TestDesignGrid::mapsBackToDesignUnits()
{
    QFETCH(QSize, widgetSize);
    QFETCH(QPoint, pixel);
    QFETCH(QPoint, design);
    QWidget widget;
    widget.resize(widgetSize);
    QCOMPARE(DesignGrid::toDesignPoint(&widget, pixel), design);
}

void TestDesignGrid::widgetWithoutAreaMapsNothing()
{
    QWidget widget;
    // With no width there is no scale to divide by, and the point must come back unchanged.
    widget.resize(0, 660);
    QCOMPARE(DesignGrid::toDesignPoint(&widget, QPoint(40, 50)), QPoint(40, 50));
}

QTEST_MAIN(TestDesignGrid)
#include "TestDesignGrid.moc"
