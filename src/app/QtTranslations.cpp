#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace skyvane {

namespace {

std::unique_ptr<QTranslator>& installedQtTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// Qt 6 moved the file types of the file dialog's list ("Folder", "File", "%1 File", "Drive") into
// a context of their own, which the catalogs Debian ships do not have yet; they hold the same
// texts under the file dialog's context, where Qt 5 looked them up.
class FileTypeTranslator : public QTranslator {
public:
    explicit FileTypeTranslator(const QTranslator* catalog) : catalog_(catalog) {}

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        return catalog_->translate("QFileDialog", sourceText, disambiguation, n);
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator* catalog_;
};

std::unique_ptr<QTranslator>& installedFileTypeTranslator() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

QString qtTranslationLocale(const QString& language) {
    if (language == u"zh-Hans")
        return QStringLiteral("zh_CN");
    if (language == u"zh-Hant")
        return QStringLiteral("zh_TW");
    return {};
}

} // namespace

bool QtTranslations::apply(const QString& language) {
    std::unique_ptr<QTranslator>& installed = installedQtTranslator();
    std::unique_ptr<QTranslator>& fileTypes = installedFileTypeTranslator();
    if (fileTypes) {
        QCoreApplication::removeTranslator(fileTypes.get());
        fileTypes.reset();
    }
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString locale = qtTranslationLocale(language);
    if (locale.isEmpty())
        return language == u"en";
    auto translator = std::make_unique<QTranslator>();
    // "qt_<locale>" gathers the translations of every Qt module that has one.
    const QString directory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qt_") + locale, directory) &&
        !translator->load(QStringLiteral("qtbase_") + locale, directory))
        return false;
    QCoreApplication::installTranslator(translator.get());
    fileTypes = std::make_unique<FileTypeTranslator>(translator.get());
    QCoreApplication::installTranslator(fileTypes.get());
    installed = std::move(translator);
    return true;
}

} // namespace skyvane
