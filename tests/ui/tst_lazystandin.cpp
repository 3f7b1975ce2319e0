#include "support/TestMain.h"

#include "ui/LazyStandIn.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace skyvane;

class TestLazyStandIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only what is near the visible part is built; scrolling builds the rest as it comes near,
    // and what was built stays built, with the real height replacing the estimate.
    void buildsWhatComesIntoReach() {
        QScrollArea area;
        auto* content = new QWidget();
        auto* rows = new QVBoxLayout(content);
        int builds = 0;
        QList<LazyStandIn*> standIns;
        for (int i = 0; i < 200; ++i) {
            auto* standIn = new LazyStandIn(
                [&builds, i] {
                    ++builds;
                    auto* label = new QLabel(QString::number(i));
                    label->setFixedHeight(60);
                    return label;
                },
                [](int) { return 40; });
            standIns.append(standIn);
            rows->addWidget(standIn);
        }
        area.setWidget(content);
        area.setWidgetResizable(true);
        new LazyStandInWatcher(&area, 100);
        area.resize(300, 400);
        area.show();
        QTRY_VERIFY(standIns.first()->isBuilt());
        QTest::qWait(20);
        QVERIFY2(builds < 20, qPrintable(QString::number(builds)));
        QVERIFY(!standIns.last()->isBuilt());
        QCOMPARE(standIns.first()->height(), 60);

        QScrollBar* bar = area.verticalScrollBar();
        // Built rows grow the content, so the end moves while scrolling: keep going until it holds.
        QTRY_VERIFY([&] {
            bar->setValue(bar->maximum());
            return standIns.last()->isBuilt() && bar->value() == bar->maximum();
        }());
        QVERIFY(builds < 200);
        const int before = builds;
        bar->setValue(0);
        QTest::qWait(20);
        QCOMPARE(builds, before); // nothing is built twice
        QVERIFY(qobject_cast<QLabel*>(standIns.first()->content()));
    }
};

SKYVANE_TEST_MAIN(TestLazyStandIn)
#include "tst_lazystandin.moc"
