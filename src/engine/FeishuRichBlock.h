#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// One block of a Feishu web message's structured content; which fields are set depends on `t`.
// Carried unchanged inside a shielded message and compared as part of its equality.
struct FeishuRichBlock {
    // One run of a paragraph.
    struct Span {
        QString text;
        std::optional<QString> href; // link target when the run is inside a link
        std::optional<bool> bold;

        bool operator==(const Span&) const = default;
    };

    QString t; // "p", "img", "video", "file", "title" or "btn"
    std::optional<QList<Span>> spans;
    std::optional<QString> text; // title, button or file name
    std::optional<QString> href; // a button's link target
    std::optional<QString> src;  // image source address
    std::optional<double> w;     // image size in pixels
    std::optional<double> h;
    std::optional<QString> size; // file size as shown

    bool operator==(const FeishuRichBlock&) const = default;
};

} // namespace wexora
