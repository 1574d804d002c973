#pragma once

#include "base/Regex.h"
#include "engine/Thorn.h"
#include "engine/ThornAnalysis.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <vector>

namespace wexora {

// The local, offline scan for hostile fragments ("thorns") in a chat message and the tone tags they
// imply. Stateless apart from its compiled expressions, which are built once per process and shared
// read-only, so every function here may be called from any thread at once.
class ThornDetector {
public:
    struct Pattern {
        Thorn::Kind kind;
        Regex regex;
    };
    // The allow-list masking: same length and positions as the input; `saved` holds the replaced
    // UTF-16 units in masking order, and unit U+E000 + n of `text` stands for saved[n].
    struct Masked {
        QString text;
        QString saved;
    };

    static ThornAnalysis analyze(QStringView text);
    static Masked maskAllowListed(QStringView text);

    // Lexicon entries 1-6 (all but harsh punctuation) joined by "|", uncompiled, for the softener.
    static const QString& combinedPattern();
    // The seven lexicon entries in table order; the order decides overlaps.
    static const std::vector<Pattern>& patterns();
    static const Regex& allowList();
    static const Regex& urgency();
    static const QString& conditionalThreat();

    // The same scan as plain per-pattern ICU passes with no shortcuts: the reference the fast path is
    // checked against.
    static ThornAnalysis analyzeReference(QStringView text);

    // The masked units run upwards from here; the private-use area holds this many of them.
    static constexpr char16_t kMaskBase = 0xE000;
    static constexpr char16_t kMaskLast = 0xF8FF;
    static constexpr qsizetype kMaskCapacity = kMaskLast - kMaskBase + 1;
};

} // namespace wexora
