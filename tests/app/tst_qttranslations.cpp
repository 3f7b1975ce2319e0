#include "support/TestMain.h"

#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

using namespace skyvane;

// Qt's own texts in the interface language, from the catalogs the system installs for Qt.
class TestQtTranslations : public QObject {
    Q_OBJECT

    static bool systemHasCatalog(const char* locale) {
        return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                                 QStringLiteral("/qtbase_") + QString::fromLatin1(locale) +
                                 QStringLiteral(".qm"));
    }

private Q_SLOTS:
    void cleanup() { QtTranslations::apply(QStringLiteral("en")); }

    // The file dialog's list names the type of each entry in a context the system's catalogs do
    // not have; the same texts under the file dialog's own context are used instead.
    void theFileDialogsTypesAreTranslated_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("Simplified Chinese") << QStringLiteral("zh-Hans") << QStringLiteral("zh_CN");
        QTest::newRow("Traditional Chinese") << QStringLiteral("zh-Hant") << QStringLiteral("zh_TW");
    }

    void theFileDialogsTypesAreTranslated() {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        if (!systemHasCatalog(locale.toLatin1().constData()))
            QSKIP("the system has no Qt catalog for this language (qt6-translations-l10n)");
        QVERIFY(QtTranslations::apply(language));
        const QString folder = QCoreApplication::translate("QAbstractFileIconProvider", "Folder");
        QVERIFY2(folder != QStringLiteral("Folder"), qPrintable(folder));
        QCOMPARE(folder, QCoreApplication::translate("QFileDialog", "Folder"));

        // Back in English, nothing is translated.
        QVERIFY(QtTranslations::apply(QStringLiteral("en")));
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
                 QStringLiteral("Folder"));
    }
};

SKYVANE_TEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
