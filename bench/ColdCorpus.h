#pragma once

// The real-text corpus the scan benchmarks run over: every text of the COLD test and dev splits.

#include "support/CsvLastColumn.h"

#include <QtCore/QStringList>

#include <cstdio>
#include <cstdlib>

namespace wexora {

inline const QStringList& coldCorpus()
{
    static const QStringList texts = [] {
        QStringList all;
        for (const char* split : {"/cold/test.csv", "/cold/dev.csv"}) {
            const QString path = QStringLiteral(WEXORA_TEST_DATA_DIR) + QLatin1String(split);
            const auto values = csvLastColumn(path);
            if (!values) {
                std::fprintf(stderr, "corpus missing: %s\n", qPrintable(path));
                std::exit(1);
            }
            all.append(*values);
        }
        return all;
    }();
    return texts;
}

} // namespace wexora
