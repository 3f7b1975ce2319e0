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
    installed = std::move(translator);
    return true;
}

} // namespace skyvane
