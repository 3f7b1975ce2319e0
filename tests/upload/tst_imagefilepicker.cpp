#include "support/TestMain.h"

#include "picture/DecoderProcess.h"
#include "standin-decoder/HeldDecodes.h"
#include "support/Await.h"
#include "upload/ImageFilePicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace skyvane;
using namespace skyvane::test;

class TestImageFilePicker : public QObject {
    Q_OBJECT

    // The picker's dialog once it is open.
    static QFileDialog* openPicker() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog && dialog->objectName() == u"imageFilePicker" && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

private Q_SLOTS:
    void cleanup() { QVERIFY(waitForIdleDecodeQueue()); }

    // The picked picture's decode waits in the client's decode queue, where a member's pictures are
    // decoded one at a time: no thread of the shared pool waits with it, and the pick goes on once
    // its turn comes.
    void pickHoldsNoPoolThreadWhileItsDecodeWaits() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("picked.png"));
        QVERIFY(patternedImage(QSize(2000, 1000)).save(path, "PNG"));
        setDecoderProgram(QStringLiteral(SKYVANE_STANDIN_DECODER));
        const auto standInGone = qScopeGuard([] { setDecoderProgram({}); });
        HeldDecodes held;
        QVERIFY(held.holdMemberTurn());
        auto picking = pickImageFile(nullptr, false);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openPicker()));
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        QVERIFY(QTest::qWaitFor([] { return decodeQueueState().waiting == 1; }, kStandInHangMs));
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        held.release();
        const Outcome<std::optional<QByteArray>> picked = await(std::move(picking), kMachineWorkMs);
        QVERIFY(!picked.error);
        QVERIFY(picked.value && *picked.value);
        QCOMPARE(QImage::fromData(**picked.value).size(), QSize(1600, 800));
    }
};

SKYVANE_TEST_MAIN(TestImageFilePicker)
#include "tst_imagefilepicker.moc"
