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
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstring>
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

// A code's modules, a pixel each (black 0, white 255): a pseudo-random grid, the same for a seed,
// inside a quiet zone of four modules.
QImage moduleGrid(int modules, quint32 seed) {
    QImage grid(modules, modules, QImage::Format_Grayscale8);
    grid.fill(255);
    QRandomGenerator random(seed);
    for (int y = 4; y < modules - 4; ++y)
        for (int x = 4; x < modules - 4; ++x)
            grid.scanLine(y)[x] = random.bounded(2) == 0 ? 0 : 255;
    return grid;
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
        // Black and white, whole at one bit a pixel; else no larger than the view keeps.
        if (sheet.qrView()->image().depth() == 1)
            QCOMPARE(shown, size);
        else
            QVERIFY2(std::max(shown.width(), shown.height()) <= OfficialGroupQRView::kLargestImageSide,
                     qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
        // The aspect kept, to a pixel.
        QVERIFY(std::abs(qint64(shown.width()) * size.height() - qint64(shown.height()) * size.width()) <=
                std::max(size.width(), size.height()));
        // The decode is the decoder's: the client holds the reply's bytes, the whole picture it
        // hands back at four bytes a pixel until the view keeps its own copy, and the sheet itself.
        QVERIFY2(grownKiB * 1024 <= kOfficialGroupMaxPixels * 4 + 64 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 MiB").arg(grownKiB / 1024)));
    }

    // Codes of modules 1 to 120 px wide, whole or not, on pictures up to 6000 px, drawn in a
    // member's sheet and on the staff page, served or just picked (the intake takes only a real
    // code: the sample server's), rendered at 1, 1.5 and 2 device pixels a point: every pixel of the
    // code black or white, and every run of one colour on a row as wide as the modules it draws at
    // the drawn size, to a pixel.
    void codeDrawnWithPureModules_data() {
        QTest::addColumn<QImage>("grid");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("where");
        const QImage sample =
            sample::renderSampleQRCode(QStringLiteral("https://www.skyvane.example/group/official"), 1)
                .convertToFormat(QImage::Format_Grayscale8);
        const QList<std::tuple<const char*, QImage, int>> codes = {
            {"1 px modules, 29 px", moduleGrid(29, 1), 29},
            {"3 px modules, 123 px", moduleGrid(41, 2), 123},
            {"13 px modules, 429 px", moduleGrid(33, 3), 429},
            {"30 to 31 px modules, 1241 px", moduleGrid(41, 4), 1241},
            {"the sample server's code, 48 px modules, 1776 px", sample, 48 * sample.width()},
            {"68 to 69 px modules, 2000 px", moduleGrid(29, 5), 2000},
            {"96 to 97 px modules, 3000 px", moduleGrid(31, 6), 3000},
            {"120 px modules, 6000 px", moduleGrid(50, 7), 6000},
        };
        for (const auto& [name, grid, side] : codes) {
            QTest::addRow("%s, member's sheet", name) << grid << side << QStringLiteral("sheet");
            QTest::addRow("%s, staff page", name) << grid << side << QStringLiteral("page");
        }
        QTest::addRow("the sample server's code, staff page, picked")
            << sample << 48 * sample.width() << QStringLiteral("picked");
    }
    void codeDrawnWithPureModules() {
        QFETCH(QImage, grid);
        QFETCH(int, side);
        QFETCH(QString, where);
        const int modules = grid.width();
        const auto edge = [&](int module) { return int((qint64(module) * side + modules / 2) / modules); };
        // One bit a pixel, module i spanning [edge(i), edge(i + 1)).
        QImage picture(side, side, QImage::Format_Mono);
        picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int row = 0; row < modules; ++row) {
            QImage line(side, 1, QImage::Format_Mono);
            line.setColorTable(picture.colorTable());
            line.fill(0);
            for (int module = 0; module < modules; ++module)
                if (grid.constScanLine(row)[module] >= 128)
                    for (int x = edge(module); x < edge(module + 1); ++x)
                        line.scanLine(0)[x >> 3] |= uchar(0x80 >> (x & 7));
            for (int y = edge(row); y < edge(row + 1); ++y)
                std::memcpy(picture.scanLine(y), line.constScanLine(0), size_t(line.bytesPerLine()));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));
        picture = QImage();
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
                QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 120'000);
                QVERIFY(page->pending());
            }
            view = page->preview();
            window = std::move(page);
        }
        QTRY_VERIFY_WITH_TIMEOUT(view->state() != OfficialGroupQRView::State::Loading, 120'000);
        QCOMPARE(view->state(), OfficialGroupQRView::State::Loaded);

        // The runs a row of modules makes, each as its colour and its width at `scale` drawn pixels
        // a picture pixel.
        const auto modulesRuns = [&](int row, qreal scale) {
            QList<std::pair<bool, qreal>> runs;
            const uchar* modulesOfRow = grid.constScanLine(row);
            for (int start = 0, end = 1; start < modules; start = end++) {
                while (end < modules && (modulesOfRow[end] < 128) == (modulesOfRow[start] < 128))
                    ++end;
                runs.append({modulesOfRow[start] < 128, (edge(end) - edge(start)) * scale});
            }
            return runs;
        };
        QStringList faults;
        for (const qreal scale : {1.0, 1.5, 2.0}) {
            QImage shot(QSize(std::ceil(view->width() * scale), std::ceil(view->height() * scale)),
                        QImage::Format_RGB32);
            shot.setDevicePixelRatio(scale);
            shot.fill(Qt::red);
            view->render(&shot);
            // Cut to where the code is drawn, its edges rounded to the nearest device pixel.
            const QRectF logical(view->imageRect());
            const QImage code = shot.copy(
                QRect(QPoint(qRound(logical.left() * scale), qRound(logical.top() * scale)),
                      QPoint(qRound(logical.right() * scale) - 1, qRound(logical.bottom() * scale) - 1)));
            const qreal drawnScale = qreal(code.width()) / side;
            int greys = 0;
            int badRows = 0;
            QString firstBadRow;
            for (int y = 0; y < code.height(); ++y) {
                const auto* pixels = reinterpret_cast<const QRgb*>(code.constScanLine(y));
                QList<std::pair<bool, int>> drawn;
                for (int x = 0; x < code.width(); ++x) {
                    const QRgb pixel = pixels[x] & 0xFFFFFF;
                    if (pixel != 0 && pixel != 0xFFFFFF)
                        ++greys;
                    const bool black = qGray(pixels[x]) < 128;
                    if (drawn.isEmpty() || drawn.last().first != black)
                        drawn.append({black, 0});
                    ++drawn.last().second;
                }
                // The row of modules under this row's centre, or, within a drawn pixel of the edge
                // between two, either of them.
                const qreal centre = (y + 0.5) / drawnScale;
                const qreal slack = 1 / drawnScale;
                bool matched = false;
                QString expectedText;
                for (int row = 0; row < modules && !matched; ++row) {
                    if (centre < edge(row) - slack || centre >= edge(row + 1) + slack)
                        continue;
                    const QList<std::pair<bool, qreal>> expected = modulesRuns(row, drawnScale);
                    matched = expected.size() == drawn.size();
                    for (qsizetype i = 0; matched && i < drawn.size(); ++i)
                        matched = drawn[i].first == expected[i].first &&
                                  std::abs(drawn[i].second - expected[i].second) <= 1.0 + 1e-9;
                    if (!matched && expectedText.isEmpty()) {
                        for (const auto& [black, width] : expected)
                            expectedText += QStringLiteral(" %1").arg(width, 0, 'f', 1);
                    }
                }
                if (!matched && badRows++ == 0) {
                    QString drawnText;
                    for (const auto& [black, width] : drawn)
                        drawnText += QStringLiteral(" %1").arg(width);
                    firstBadRow =
                        QStringLiteral("row %1 drawn as%2 where%3").arg(y).arg(drawnText, expectedText);
                }
            }
            if (greys > 0)
                faults.append(
                    QStringLiteral("at %1: %2 pixels neither black nor white").arg(scale).arg(greys));
            if (badRows > 0)
                faults.append(QStringLiteral("at %1: %2 rows of runs off by more than a pixel, %3")
                                  .arg(scale)
                                  .arg(badRows)
                                  .arg(firstBadRow));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }
};

SKYVANE_TEST_MAIN(TestOfficialGroupSampleServer)
#include "tst_officialgroupsampleserver.moc"
