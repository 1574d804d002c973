#pragma once

// The skins' data, kept apart from the types that use it.

#include "design/Skin.h"
#include "design/SkinCopy.h"

namespace wexora {

SkinCopy makeSkinCopyGlass();
SkinCopy makeSkinCopySoft();
SkinCopy makeSkinCopyFire();
SkinCopy makeSkinCopyNeon(const SkinCopy& glass);

void applySkinColoursGlassLight(Skin& skin);
void applySkinColoursGlassDark(Skin& skin);
void applySkinColoursSoftLight(Skin& skin);
void applySkinColoursSoftDark(Skin& skin);
void applySkinColoursFire(Skin& skin);
void applySkinColoursNeon(Skin& skin);

} // namespace wexora
