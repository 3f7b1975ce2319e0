/*
 * Runs a table of link spellings through isNovemberCampaignLink(), each parsed into a QUrl first.
 * The accepted rows differ only in ways that URL parsing evens out, while an extra or missing part
 * makes the link another one.
 */
#include "support/TestMain.h"

#include "campaign/SVNovemberCampaignLink.h"

#include <QUrl>

using namespace skyvane;

class TestNovemberCampaignLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recognisesOnlyTheCampaignLink_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the link") << "skyvane://campaign/november-2026" << true;
        // QUrl lower-cases the scheme and the host but keeps the case of the path, hence the
        // opposite result for a capital in the path.
        QTest::newRow("scheme and host letter case") << "SKYVANE://Campaign/november-2026" << true;
        // %2D is the hyphen, which needs no encoding, so both spellings name the same path.
        QTest::newRow("encoded path letter") << "skyvane://campaign/november%2D2026" << true;
        QTest::newRow("path letter case") << "skyvane://campaign/November-2026" << false;
        QTest::newRow("trailing slash") << "skyvane://campaign/november-2026/" << false;
        QTest::newRow("query") << "skyvane://campaign/november-2026?ref=1" << false;
        // QUrl tells an empty query from an absent one, so a bare question mark is enough to
        // refuse the link.
        QTest::newRow("empty query") << "skyvane://campaign/november-2026?" << false;
        QTest::newRow("fragment") << "skyvane://campaign/november-2026#x" << false;
        QTest::newRow("empty fragment") << "skyvane://campaign/november-2026#" << false;
        QTest::newRow("port") << "skyvane://campaign:80/november-2026" << false;
        QTest::newRow("user") << "skyvane://me@campaign/november-2026" << false;
        QTest::newRow("password") << "skyvane://:pw@campaign/november-2026" << false;
        QTest::newRow("second app scheme") << "skyvane-mac://campaign/november-2026" << false;
        QTest::newRow("other host") << "skyvane://campaigns/november-2026" << false;
        QTest::newRow("no scheme") << "//campaign/november-2026" << false;
        // With a single slash there is no host, and the rest is all path.
        QTest::newRow("no host") << "skyvane:/november-2026" << false;
    }

    void recognisesOnlyTheCampaignLink() {
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        // Strict parsing makes malformed text an invalid URL, where the default mode would try to
        // repair it.
        QCOMPARE(isNovemberCampaignLink(QUrl(link, QUrl::StrictMode)), accepted);
    }
};

SKYVANE_TEST_MAIN(TestNovemberCampaignLink)
#include "tst_novembercampaignlink.moc"
