#pragma once

#include "corvaneappexport.h"

#include <QString>
#include <QStringView>

namespace Corvane {

// The language code of a locale name in its canonical form: only the
// language subtag, lower case, with deprecated subtags replaced by their
// preferred values ("iw" becomes "he", "in" becomes "id", "mo" becomes "ro").
// "en_US" and "en-US" both give "en".
CORVANE_APP_TESTS_EXPORT QString canonicalLanguageCode(QStringView localeName);

} // namespace Corvane
