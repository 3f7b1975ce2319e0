#include "support/TestMain.h"

#include "ui/PageParts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextDocument>

using namespace skyvane;

class TestPageParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Emptying a layout takes the rows of the layouts nested in it too, however deep: a page that
    // builds its rows again shows one set of them. Quietly: an inspector emptied on every rebuild
    // must not print a warning each time.
    void discardingEmptiesNestedLayouts() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Layout::")));
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        QPointer<QLabel> top = new QLabel(QStringLiteral("top"));
        column->addWidget(top);
        auto* form = new QFormLayout();
        QPointer<QLabel> value = new QLabel(QStringLiteral("value"));
        form->addRow(QStringLiteral("row"), value);
        auto* deeper = new QHBoxLayout();
        QPointer<QLabel> deep = new QLabel(QStringLiteral("deep"));
        deeper->addWidget(deep);
        form->addRow(deeper);
        column->addLayout(form);
        column->addStretch(1);
        host.show();
        QCOMPARE(host.findChildren<QLabel*>().size(), 4);

        discardLayoutItems(column);
        QCOMPARE(column->count(), 0);
        QVERIFY(column->findChildren<QLayout*>().isEmpty());
        QVERIFY(host.findChildren<QWidget*>().isEmpty());
        QTRY_VERIFY(!top && !value && !deep);

        // Emptied again, as a page's first build empties the layout it has not filled yet.
        QFormLayout empty;
        discardLayoutItems(&empty);
        discardLayoutItems(column);
        QCOMPARE(empty.count(), 0);
    }

    // A very long name, markup included, stays one plain line inside the width it is given.
    void elidedLabelKeepsToItsWidth() {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        const QString hostile =
            QStringLiteral("<img src=x>") + QString(2000, u'W') + QStringLiteral("\nsecond");
        auto* label = new MacElidedLabel(hostile);
        layout->addWidget(label);
        row.resize(240, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(label->width() <= 240);
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->text().startsWith(QStringLiteral("<img")));
        QVERIFY(!label->text().contains(u'\n'));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->fullText(), hostile);
        // The tooltip shows the text as typed, never its markup.
        QTextDocument tip;
        tip.setHtml(label->toolTip());
        QCOMPARE(tip.toPlainText(), hostile);
        QVERIFY(row.minimumSizeHint().width() < 240);
        // Wider, more shows.
        const qsizetype shown = label->text().size();
        row.resize(600, 40);
        QTRY_VERIFY(label->text().size() > shown);
    }

    // A message box's informative text shows as typed, whatever it looks like.
    void informativeTextIsPlain_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("image") << QStringLiteral("<img src=\"/some/fifo\">");
        QTest::newRow("link") << QStringLiteral("<a href=\"https://example.com\">x</a>");
        QTest::newRow("plain") << QStringLiteral("原因：过曝");
    }
    void informativeTextIsPlain() {
        QFETCH(QString, text);
        QMessageBox box;
        box.setText(QStringLiteral("<b>title</b>"));
        setPlainInformativeText(&box, text);
        QCOMPARE(box.informativeText(), text);
        int showing = 0;
        for (const QLabel* label : box.findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            showing += label->text() == text;
        }
        QCOMPARE(showing, 1);
    }

    void centredColumnHasItsMaximumWidth() {
        auto* column = new QWidget();
        std::unique_ptr<QScrollArea> scroll(makeCentredScrollArea(column, 300));
        scroll->resize(900, 400);
        scroll->show();
        QVERIFY(QTest::qWaitForWindowExposed(scroll.get()));
        QTRY_COMPARE(column->width(), 300);
        const int left = column->mapTo(scroll->widget(), QPoint(0, 0)).x();
        QVERIFY(qAbs(left - (scroll->viewport()->width() - 300) / 2) <= 1);
    }
};

SKYVANE_TEST_MAIN(TestPageParts)
#include "tst_pageparts.moc"
