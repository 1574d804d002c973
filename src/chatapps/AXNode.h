#pragma once

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// One element of a dumped accessibility subtree: where it sits in the dump and the attributes every
// reader needs, read in one request per element.
struct AXNode {
    QString path; // "0", "0.3", "0.3.1": the root's path, then child indices
    int depth = 0;
    std::optional<int> parent; // index of the parent's record in the same dump
    QString role;              // "?" when unreadable
    std::optional<QString> subrole;
    std::optional<QString> identifier;
    std::optional<QString> title;
    std::optional<QString> value;
    std::optional<QString> descriptionText;
    std::optional<QRectF> frame; // screen points, top-left origin

    // The text a reader shows for the node: its value; for a static text its title, else its
    // description; none when all are empty.
    std::optional<QString> displayText() const;

    bool operator==(const AXNode&) const = default;
};

// A dump in progress: the records so far, whether a limit cut it short, whether an element in it could not
// be read in time, and the nodes whose element answered an error instead (gone, or unknown to the layer). Such a
// node stands empty and what lies below it is missing.
struct AXNodeDump {
    QList<AXNode> nodes;
    bool truncated = false;
    bool incomplete = false;
    QList<int> unanswered;
};

} // namespace wexora
