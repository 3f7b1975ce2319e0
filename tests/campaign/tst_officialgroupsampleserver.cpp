#include "support/TestMain.h"

#include "SampleQRCode.h"
#include "SampleServer.h"
#include "campaign/AdminOfficialGroupView.h"
#include "campaign/OfficialGroupQRView.h"
#include "campaign/SVOfficialGroupDialog.h"
#include "net/APIClient.h"
#include "net/MacSession.h"
#include "net/MemoryCredentialBackend.h"
#include "support/Await.h"
#include "support/ResidentMemory.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <malloc.h>
#include <memory>

using namespace skyvane;
using namespace skyvane::test;
using skyvane::sample::SampleServer;

namespace {

// A picture of `size` on white with a QR code as large as half its shorter side, module for
// module: what an administrator may pick, at any size the intake accepts.
QImage pictureWithCode(QSize size) {
    const QString text = QStringLiteral("https://www.skyvane.example/group/official");
    const int modules = sample::renderSampleQRCode(text, 1).width();
    const QImage code = sample::renderSampleQRCode(text, std::min(size.width(), size.height()) / 2 / modules);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter(&picture).drawImage((size.width() - code.width()) / 2, (size.height() - code.height()) / 2,
                                 code);
    return picture;
}

QByteArray encodedWith(const QImage& image, const char* format, int quality = -1, int compression = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    if (!writer.write(image))
        qWarning("%s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// Qt writes no GIF: a black-and-white one, LZW-coded here, one frame the size of the screen.
QByteArray blackAndWhiteGIF(const QImage& picture) {
    const QImage mono = picture.convertToFormat(QImage::Format_Grayscale8);
    auto word = [](QByteArray& out, int value) {
        out.append(char(value & 0xFF));
        out.append(char(value >> 8));
    };
    QByteArray gif("GIF89a");
    word(gif, mono.width());
    word(gif, mono.height());
    gif.append("\x80\x00\x00", 3);             // a global table of two colours
    gif.append("\x00\x00\x00\xff\xff\xff", 6); // black, white
    gif.append(",\x00\x00\x00\x00", 5);        // the frame at 0,0
    word(gif, mono.width());
    word(gif, mono.height());
    gif.append('\x00');

    constexpr int minimumCodeSize = 2;
    constexpr int clearCode = 1 << minimumCodeSize;
    QByteArray codes;
    quint32 bits = 0;
    int bitCount = 0;
    int codeSize = minimumCodeSize + 1;
    auto put = [&](int code) {
        bits |= quint32(code) << bitCount;
        bitCount += codeSize;
        while (bitCount >= 8) {
            codes.append(char(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    // next[code * 4 + pixel]: the code of that string followed by that pixel, 0 when none yet.
    std::vector<quint16> next(4096 * 4, 0);
    int lastCode = clearCode + 1;
    put(clearCode);
    int current = -1;
    for (int y = 0; y < mono.height(); ++y) {
        const uchar* row = mono.constScanLine(y);
        for (int x = 0; x < mono.width(); ++x) {
            const int pixel = row[x] < 128 ? 0 : 1;
            if (current < 0) {
                current = pixel;
                continue;
            }
            if (const int known = next[current * 4 + pixel]) {
                current = known;
                continue;
            }
            put(current);
            next[current * 4 + pixel] = quint16(++lastCode);
            if (lastCode >= (1 << codeSize))
                ++codeSize;
            if (lastCode == 4095) {
                put(clearCode);
                std::fill(next.begin(), next.end(), 0);
                codeSize = minimumCodeSize + 1;
                lastCode = clearCode + 1;
            }
            current = pixel;
        }
    }
    put(current);
    put(clearCode);
    codeSize = minimumCodeSize + 1;
    put(clearCode + 1);
    if (bitCount > 0)
        codes.append(char(bits & 0xFF));

    gif.append(char(minimumCodeSize));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append('\x00');
    gif.append(';');
    return gif;
}

// A BMP of one bit a pixel: the only depth at which the largest picture would stay below the 8 MiB
// a pick may be.
QByteArray monoBMP(const QImage& picture) {
    return encodedWith(picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither), "bmp");
}

struct PickedPicture {
    QByteArray format; // what QImageReader must read for the row to run
    QSize size;
    std::function<QByteArray(const QImage&)> encode;
};

} // namespace

class TestOfficialGroupSampleServer : public QObject {
    Q_OBJECT

    SampleServer* server = nullptr;

    static void signInAdministrator() {
        awaitVoid(
            MacSession::shared().login(QStringLiteral("sample_admin"), QStringLiteral("Sv-admin-2026")));
        QVERIFY(MacSession::shared().signedIn());
    }

private Q_SLOTS:
    void initTestCase() {
        APIClient::setSharedCredentialBackend(std::make_shared<MemoryCredentialBackend>());
    }

    void init() {
        server = new SampleServer(this);
        server->http().useAsApiBase();
        MacSession::shared().expire();
    }

    void cleanup() {
        MacSession::shared().expire();
        delete server;
        server = nullptr;
    }

    // A picture in each format the intake reads goes through the staff page's intake and upload,
    // and then shows, reduced and with its aspect kept, on the staff page and in a member's sheet.
    // The sheet's decode stays within the view's budget. One row is the largest picture the
    // intake accepts, at the widest pixel Qt's PNG reader makes, which that budget is made for;
    // the others are still larger than the view shows, and small, since each costs seconds of
    // converting, uploading and decoding for every million pixels on a busy machine.
    void largestAcceptedPictureShows_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("bytes");
        const QList<QPair<const char*, PickedPicture>> rows = {
            {"JPEG, 1800 x 1200",
             {"jpeg", {1800, 1200}, [](const QImage& p) { return encodedWith(p, "jpeg", 90); }}},
            {"PNG 8-bit RGB, 1200 x 1800",
             {"png", {1200, 1800}, [](const QImage& p) { return encodedWith(p, "png"); }}},
            {"PNG 8-bit grey, 1470 x 1470",
             {"png",
              {1470, 1470},
              [](const QImage& p) {
                  return encodedWith(p.convertToFormat(QImage::Format_Grayscale8), "png");
              }}},
            {"PNG palette, 1800 x 1200",
             {"png",
              {1800, 1200},
              [](const QImage& p) {
                  return encodedWith(p.convertToFormat(QImage::Format_Indexed8), "png");
              }}},
            {"PNG 16-bit RGBA, 6000 x 4000, the largest",
             {"png",
              {kOfficialGroupMaxSide, int(kOfficialGroupMaxPixels / kOfficialGroupMaxSide)},
              [](const QImage& p) { return encodedWith(p.convertToFormat(QImage::Format_RGBA64), "png"); }}},
            {"GIF, 1800 x 1200", {"gif", {1800, 1200}, blackAndWhiteGIF}},
            {"BMP 1-bit, 1800 x 1200", {"bmp", {1800, 1200}, monoBMP}},
            {"WebP, 1800 x 1200",
             {"webp", {1800, 1200}, [](const QImage& p) { return encodedWith(p, "webp", 80); }}},
            {"TIFF LZW, 1800 x 1200",
             {"tiff", {1800, 1200}, [](const QImage& p) { return encodedWith(p, "tiff", -1, 1); }}},
        };
        for (const auto& [name, row] : rows) {
            if (!QImageReader::supportedImageFormats().contains(row.format)) {
                QTest::newRow(name) << row.format << row.size << QByteArray();
                continue;
            }
            const QByteArray bytes = row.encode(pictureWithCode(row.size));
            QTest::newRow(name) << row.format << row.size << bytes;
        }
    }
    void largestAcceptedPictureShows() {
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(QByteArray, bytes);
        if (bytes.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no image plugin reads %1").arg(QString::fromLatin1(format))));
        QVERIFY(qint64(size.width()) * size.height() <= kOfficialGroupMaxPixels);
        QVERIFY(std::max(size.width(), size.height()) <= kOfficialGroupMaxSide);
        QVERIFY2(bytes.size() <= kOfficialGroupMaxPNGBytes, "the picture is larger than a pick may be");
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("code")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        signInAdministrator();
        QElapsedTimer clock;
        clock.start();
        {
            AdminOfficialGroupView page;
            page.show();
            QTRY_VERIFY(page.loaded());
            const qint64 version = page.info().value().version;
            page.pickFile(file.fileName());
            QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), kMachineWorkMs);
            QVERIFY2(page.pending(), qPrintable(page.message().value_or(QString())));
            QByteArray png = *page.pending();
            QBuffer prepared(&png);
            QVERIFY(prepared.open(QIODevice::ReadOnly));
            QCOMPARE(QImageReader(&prepared).size(), size);
            const qint64 intakeMs = clock.restart();
            page.submit();
            QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), kMachineWorkMs);
            QVERIFY2(page.info() && page.info()->version == version + 1,
                     qPrintable(page.message().value_or(QString())));
            QTRY_VERIFY_WITH_TIMEOUT(page.preview()->state() != OfficialGroupQRView::State::Loading,
                                     kMachineWorkMs);
            QCOMPARE(page.preview()->state(), OfficialGroupQRView::State::Loaded);
            qInfo("intake %lld ms, upload and the staff page's view %lld ms", intakeMs, clock.restart());
        }

        // A member's sheet, from the served record. What the staff page freed goes back first, so
        // that the sheet's decode cannot hide in it.
        malloc_trim(0);
        const qint64 before = resetPeakResidentKiB();
        QVERIFY2(statusKiB("VmHWM") - before < 16 * 1024, "the kernel's peak could not be reset");
        clock.restart();
        SVOfficialGroupDialog sheet([]() -> QCoro::Task<void> { co_return; }, [] {});
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.bodyState() == u"code" &&
                                     sheet.qrView()->state() != OfficialGroupQRView::State::Loading,
                                 kMachineWorkMs);
        const qint64 grownKiB = statusKiB("VmHWM") - before;
        qInfo("the sheet's load and decode: peak resident growth %lld MiB, %lld ms", grownKiB / 1024,
              clock.elapsed());
        QCOMPARE(sheet.qrView()->state(), OfficialGroupQRView::State::Loaded);
        const QSize shown = sheet.qrView()->image().size();
        QVERIFY2(std::max(shown.width(), shown.height()) <= OfficialGroupQRView::kLargestImageSide,
                 qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
        // The aspect kept, to a pixel.
        QVERIFY(std::abs(qint64(shown.width()) * size.height() - qint64(shown.height()) * size.width()) <=
                std::max(size.width(), size.height()));
        // The decode is the decoder's: the client holds the reply's bytes, the kept picture and the
        // sheet itself.
        QVERIFY2(grownKiB * 1024 <= 64 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 MiB").arg(grownKiB / 1024)));
    }

    // The code of the sample server's size, 1776 px of 48 px modules, drawn in a member's sheet and
    // on the staff page, served or just picked: every pixel of it black or white, and every run of
    // modules on a row as wide as that many modules at the drawn size, give or take a pixel.
    void codeDrawnWithSquareModules_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("member's sheet") << QStringLiteral("sheet");
        QTest::newRow("staff page") << QStringLiteral("page");
        QTest::newRow("staff page, the picked code") << QStringLiteral("picked");
    }
    void codeDrawnWithSquareModules() {
        QFETCH(QString, where);
        const QImage code =
            sample::renderSampleQRCode(QStringLiteral("https://www.skyvane.example/group/official"), 48);
        QCOMPARE(code.width(), 1776);
        const int modules =
            sample::renderSampleQRCode(QStringLiteral("https://www.skyvane.example/group/official"), 1)
                .width();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(code.save(&buffer, "PNG"));
        server->data().setImage(QStringLiteral("uploads/official-group-1.png"),
                                sample::SampleImage{png, "image/png"});

        std::unique_ptr<QWidget> window;
        OfficialGroupQRView* view = nullptr;
        if (where == u"sheet") {
            auto dialog =
                std::make_unique<SVOfficialGroupDialog>([]() -> QCoro::Task<void> { co_return; }, [] {});
            dialog->show();
            QTRY_VERIFY(dialog->bodyState() == u"code" && dialog->reveal() >= 1.0);
            view = dialog->qrView();
            window = std::move(dialog);
        } else {
            signInAdministrator();
            auto page = std::make_unique<AdminOfficialGroupView>();
            page->show();
            QTRY_VERIFY(page->loaded());
            if (where == u"picked") {
                QTemporaryDir folder;
                QFile file(folder.filePath(QStringLiteral("code.png")));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(png);
                file.close();
                page->pickFile(file.fileName());
                QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 30'000);
                QVERIFY(page->pending());
            }
            view = page->preview();
            window = std::move(page);
        }
        QTRY_VERIFY(view->state() != OfficialGroupQRView::State::Loading);
        QCOMPARE(view->state(), OfficialGroupQRView::State::Loaded);

        // The window as it stands, cut to where the code is drawn.
        const QRect drawn(view->mapTo(window.get(), view->imageRect().topLeft()), view->imageRect().size());
        const QImage shot = window->grab(drawn).toImage().convertToFormat(QImage::Format_RGB32);
        const qreal module = qreal(shot.width()) / modules;
        int greys = 0;
        QStringList badRuns;
        for (int y = 0; y < shot.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            int start = 0;
            for (int x = 0; x <= shot.width(); ++x) {
                if (x < shot.width()) {
                    const QRgb pixel = row[x] & 0xFFFFFF;
                    if (pixel != 0 && pixel != 0xFFFFFF)
                        ++greys;
                }
                if (x < shot.width() && (qGray(row[x]) < 128) == (qGray(row[start]) < 128))
                    continue;
                const int run = x - start;
                const qreal modulesInRun = std::max<qreal>(1, std::round(run / module));
                if (std::abs(run - modulesInRun * module) > 1.0 && badRuns.size() < 5)
                    badRuns.append(QStringLiteral("row %1: %2 px at %3").arg(y).arg(run).arg(start));
                start = x;
            }
        }
        QVERIFY2(greys == 0, qPrintable(QStringLiteral("%1 pixels neither black nor white").arg(greys)));
        QVERIFY2(badRuns.isEmpty(), qPrintable(badRuns.join(QStringLiteral("; "))));
    }
};

SKYVANE_TEST_MAIN(TestOfficialGroupSampleServer)
#include "tst_officialgroupsampleserver.moc"
