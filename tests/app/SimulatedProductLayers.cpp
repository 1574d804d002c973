#include "SimulatedProductLayers.h"

#include "app/BrowserEngineParts.h"

namespace wexora {

SimulatedProductLayers::SimulatedProductLayers() : SimulatedProductLayers(Options{}) {}

SimulatedProductLayers::SimulatedProductLayers(Options options)
    : info(std::move(options.info)), appearance(options.scheme), updater(options.automaticUpdates)
{}

ProductLayers SimulatedProductLayers::layers()
{
    return ProductLayers{.standard = preferences,
                         .info = info,
                         .paths = paths,
                         .clock = clock,
                         .notifications = centre,
                         .updater = updater,
                         .appearance = appearance,
                         .accessibility = accessibility,
                         .workspace = workspace,
                         .windowList = windowList,
                         .eventTap = eventTap,
                         .keyPoster = keyPoster,
                         .hotKeys = hotKeys,
                         .eventMonitors = eventMonitors,
                         .pasteboard = pasteboard,
                         .browser = [this](QString&) -> BrowserParts* {
                             ++browserRequests;
                             return &browserEngineParts();
                         }};
}

} // namespace wexora
