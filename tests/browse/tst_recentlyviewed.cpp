/*
 * Checks the per-user lists of recently viewed photos kept in the shared Preferences: newest
 * first, no photo twice, three at most, with a separate list for guests. The tests record views
 * with recordRecentlyViewedPhoto() and read them back with recentlyViewedPhotoIDs();
 * damagedValues() instead writes the stored value directly under the user's key. Because the store
 * outlives a single test, init() has to empty the lists first.
 */
#include "support/TestMain.h"

#include "browse/RecentlyViewedPhotos.h"
#include "net/Preferences.h"

using namespace skyvane;

using RecentIDs = QList<qint64>;

class TestRecentlyViewed : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each data row as well, so no row sees the list left by the previous one. It
    // covers users 5, 6 and the guest; a test that records for another user must add that user
    // here.
    void init() {
        for (const auto& user : {std::optional<qint64>(5), std::optional<qint64>(6), std::optional<qint64>()})
            Preferences::shared().remove(recentlyViewedPhotosKey(user));
    }

    void keys() {
        QCOMPARE(recentlyViewedPhotosKey(42), QStringLiteral("sv.mac.recent.42"));
        QCOMPARE(recentlyViewedPhotosKey(std::nullopt), QStringLiteral("sv.mac.recent.guest"));
    }

    void recording_data() {
        QTest::addColumn<RecentIDs>("recorded");
        QTest::addColumn<RecentIDs>("expected");
        // The list grows as [1], [2,1], [3,2,1]; recording 4 puts it in front and pushes out 1,
        // the oldest.
        QTest::newRow("cut at three") << RecentIDs{1, 2, 3, 4} << RecentIDs{4, 3, 2};
        QTest::newRow("again moves to front") << RecentIDs{5, 9, 5} << RecentIDs{5, 9};
        QTest::newRow("same twice") << RecentIDs{8, 8} << RecentIDs{8};
        // At [3,2,1] the list is full, but 1 is already in it: it moves to the front and nothing
        // is dropped.
        QTest::newRow("old one again") << RecentIDs{1, 2, 3, 1} << RecentIDs{1, 3, 2};
    }
    void recording() {
        QFETCH(RecentIDs, recorded);
        QFETCH(RecentIDs, expected);
        for (qint64 id : recorded)
            recordRecentlyViewedPhoto(id, 5);
        QCOMPARE(recentlyViewedPhotoIDs(5), expected);
    }

    void membersKeepTheirOwnLists() {
        recordRecentlyViewedPhoto(1, 5);
        recordRecentlyViewedPhoto(2, 6);
        recordRecentlyViewedPhoto(3, std::nullopt);
        QCOMPARE(recentlyViewedPhotoIDs(5), RecentIDs{1});
        QCOMPARE(recentlyViewedPhotoIDs(6), RecentIDs{2});
        QCOMPARE(recentlyViewedPhotoIDs(std::nullopt), RecentIDs{3});
    }

    // Anything but a JSON array of integers reads as empty and is replaced by the next view.
    void damagedValues_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<RecentIDs>("read");
        QTest::newRow("good") << QVariant(QStringLiteral("[31,7,12]")) << RecentIDs{31, 7, 12};
        QTest::newRow("text element") << QVariant(QStringLiteral(R"([1,"2"])")) << RecentIDs{};
        QTest::newRow("real element") << QVariant(QStringLiteral("[1,2.5]")) << RecentIDs{};
        QTest::newRow("bool element") << QVariant(QStringLiteral("[true]")) << RecentIDs{};
        QTest::newRow("object") << QVariant(QStringLiteral(R"({"a":1})")) << RecentIDs{};
        QTest::newRow("not json") << QVariant(QStringLiteral("1,2,3")) << RecentIDs{};
        // This is 2^64 - 1, above the largest qint64, 9223372036854775807, so it must not be read
        // as a wrapped or rounded ID.
        QTest::newRow("too large") << QVariant(QStringLiteral("[18446744073709551615]")) << RecentIDs{};
        QTest::newRow("a bare number") << QVariant(7) << RecentIDs{};
        QTest::newRow("a list of texts") << QVariant(QStringList{QStringLiteral("1")}) << RecentIDs{};
    }
    void damagedValues() {
        QFETCH(QVariant, stored);
        QFETCH(RecentIDs, read);
        Preferences::shared().setValue(recentlyViewedPhotosKey(5), stored);
        QCOMPARE(recentlyViewedPhotoIDs(5), read);
        recordRecentlyViewedPhoto(7, 5);
        // Builds the expected list by the recording rule: 7 first, then the readable old entries
        // without 7, up to three. [31,7,12] gives [7,31,12]; a damaged value gives just [7].
        RecentIDs after{7};
        for (qint64 id : read) {
            if (id != 7 && after.size() < 3)
                after.append(id);
        }
        QCOMPARE(recentlyViewedPhotoIDs(5), after);
    }
};

SKYVANE_TEST_MAIN(TestRecentlyViewed)
#include "tst_recentlyviewed.moc"
