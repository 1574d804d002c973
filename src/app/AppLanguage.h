#pragma once

#include <QString>
#include <QStringList>

namespace wexora {

class Preferences;

inline const QString kAppleLanguagesKey = QStringLiteral("AppleLanguages");

// Writes the one interface language, Simplified Chinese, into the standard preferences (every launch).
void setPreferredLanguages(Preferences& standard);

// Makes the preferred language the process locale (zh-Hans → zh_CN) and loads Qt's own translations for it,
// so standard dialogs and buttons speak it too. Returns the names of the translation catalogues loaded.
// Needs the application object.
QStringList applyPreferredLanguage(const Preferences& standard);

} // namespace wexora
