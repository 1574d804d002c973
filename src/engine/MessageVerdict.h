#pragma once

#include "engine/RewriteOutput.h"
#include "engine/SoftenLevel.h"
#include "engine/ToneTag.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace wexora {

// A service's judgment of one message at one level; output is the rewrite for the level asked.
struct MessageVerdict {
    bool thorny = false;
    QList<ToneTag> tags;
    QStringList fragments;
    RewriteOutput output;
    std::optional<QString> light;
    std::optional<QString> mid;

    bool operator==(const MessageVerdict&) const = default;
};

// The verdict at a level from a judgment that keeps both rewrites and the points (the model's verdict, a
// stored judgment): the output is the level's rewrite (rewriteAtLevel) with the points.
template <typename Judgment>
MessageVerdict verdictAtLevel(const Judgment& judgment, SoftenLevel level)
{
    MessageVerdict verdict;
    verdict.thorny = judgment.thorny;
    verdict.tags = judgment.tags;
    verdict.fragments = judgment.fragments;
    verdict.output = {rewriteAtLevel(level, judgment.light, judgment.mid), judgment.points};
    verdict.light = judgment.light;
    verdict.mid = judgment.mid;
    return verdict;
}

} // namespace wexora
