#include "design/NativePalette.h"

#include <QtWidgets/QWidget>

namespace wexora {

QPalette nativePalette(const AgencyPalette& p)
{
    QPalette palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, p.canvas);
        palette.setColor(group, QPalette::WindowText, p.ink);
        palette.setColor(group, QPalette::Base, p.editor);
        palette.setColor(group, QPalette::AlternateBase, p.inset);
        palette.setColor(group, QPalette::Text, p.ink);
        palette.setColor(group, QPalette::PlaceholderText, p.soft);
        palette.setColor(group, QPalette::Button, p.surface);
        palette.setColor(group, QPalette::ButtonText, p.ink);
        palette.setColor(group, QPalette::Highlight, p.ink);
        palette.setColor(group, QPalette::HighlightedText, p.canvas);
        palette.setColor(group, QPalette::Link, p.ink);
        palette.setColor(group, QPalette::ToolTipBase, p.voiceSurface);
        palette.setColor(group, QPalette::ToolTipText, p.voiceInk);
        palette.setColor(group, QPalette::Mid, p.stroke);
        palette.setColor(group, QPalette::Light, p.surface);
        palette.setColor(group, QPalette::Dark, p.controlStroke);
    }
    palette.setColor(QPalette::Disabled, QPalette::Text, p.soft);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, p.soft);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, p.soft);
    return palette;
}

void applyAgencyAppearance(AgencyAppearance appearance, QWidget* target)
{
    if (!target)
        return;
    // System sets no palette of its own: the target then follows the application's, which follows the
    // desktop (ApplicationAppearance).
    const QPalette palette = appearance == AgencyAppearance::light  ? nativePalette(AgencyPalette::light())
                             : appearance == AgencyAppearance::dark ? nativePalette(AgencyPalette::dark())
                                                                    : QPalette();
    target->setPalette(palette);
    if (QWidget* window = target->window(); window && window != target)
        window->setPalette(palette);
}

void reapplyAgencyAppearance(const QPointer<QWidget>& target, const std::function<AgencyAppearance()>& appearance)
{
    if (!target || !appearance)
        return;
    applyAgencyAppearance(appearance(), target.data());
}

} // namespace wexora
