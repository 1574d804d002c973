#include "app/AppLanguage.h"

#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace wexora {

namespace {

const QString kSimplifiedChinese = QStringLiteral("zh-Hans");

} // namespace

void setPreferredLanguages(Preferences& standard)
{
    standard.setValue(kAppleLanguagesKey, QStringList{kSimplifiedChinese});
}

QStringList applyPreferredLanguage(const Preferences& standard)
{
    // The first preferred language decides ("zh-Hans" names Chinese in the simplified script, zh_CN); the
    // interface has no other language, so anything unreadable falls back to it.
    const QStringList languages = standard.value(kAppleLanguagesKey).toStringList();
    QString first = languages.value(0, kSimplifiedChinese);
    QLocale locale(first.replace(QLatin1Char('-'), QLatin1Char('_')));
    if (locale.language() != QLocale::Chinese)
        locale = QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(locale);

    QStringList loaded;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& catalogue : {QStringLiteral("qtbase")}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, catalogue, QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            loaded.append(catalogue);
        } else {
            delete translator;
        }
    }
    return loaded;
}

} // namespace wexora
