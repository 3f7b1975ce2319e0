#include "support/TestMain.h"

#include "app/SkyvaneStyle.h"
#include "ui/MessageBoxSizing.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

using namespace skyvane;

// What the application's style adds to the widgets every window uses.
class TestSkyvaneStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(new SkyvaneStyle()); }

    // Qt sizes a message box to its text; a short text under any title made a box too narrow for
    // the title bar to show the title.
    void messageBoxesShowTheirTitleAndText_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("saved") << QStringLiteral("提示") << QStringLiteral("已保存");
        QTest::newRow("uploaded") << QStringLiteral("上传成功") << QStringLiteral("上传成功");
        QTest::newRow("long title, short text")
            << QStringLiteral("Confirm the administrative operation") << QStringLiteral("OK?");
        QTest::newRow("long text") << QStringLiteral("提示")
                                   << QStringLiteral("网络连接失败，请检查网络设置后重试。").repeated(6);
    }

    void messageBoxesShowTheirTitleAndText() {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QMessageBox box;
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(title);
        box.setText(text);
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QFont bold = box.font();
        bold.setBold(true);
        QVERIFY2(box.width() > QFontMetrics(bold).horizontalAdvance(title),
                 qPrintable(QStringLiteral("%1 px").arg(box.width())));
        QVERIFY(box.width() >= messageBoxTitleWidth(&box));
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QVERIFY(label->height() >= label->heightForWidth(label->width()));

        // A new, longer title after the box is up widens it again.
        box.setWindowTitle(title + title);
        QTRY_VERIFY(box.width() >= messageBoxTitleWidth(&box));
    }
};

SKYVANE_TEST_MAIN(TestSkyvaneStyle)
#include "tst_skyvanestyle.moc"
