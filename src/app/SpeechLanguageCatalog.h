// SPDX-License-Identifier: MIT
#pragma once

#include "app/SpeechLanguage.h"

#include <QList>
#include <QLocale>

// "Detect any language" first, then the offered languages named in the language of `locale` and in
// its alphabetical order.
QList<SpeechLanguage> speechLanguageCatalog(const QLocale &locale = QLocale::system());
// The same for any list of codes, in their given order before sorting.
QList<SpeechLanguage> speechLanguageCatalog(const QStringList &codes, const QLocale &locale);
