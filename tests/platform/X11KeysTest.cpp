#include "platform/Keys.h"
#include "platform/gui/X11Connection.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace wexora;

namespace {

TEST(X11KeysTest, QtKeysTypeTheirKeySymbols)
{
    struct Case {
        Qt::Key key;
        std::optional<quint32> keysym;
    };
    const Case cases[] = {
        {Qt::Key_A, XK_a},
        {Qt::Key_H, XK_h},
        {Qt::Key_Z, XK_z},
        {Qt::Key_Return, XK_Return},
        {Qt::Key_Enter, XK_KP_Enter}, // Qt's Enter is the keypad's
        {Qt::Key_Escape, XK_Escape},
        {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Delete, XK_Delete},
        {Qt::Key_F1, std::nullopt},
        {Qt::Key_unknown, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11Connection::keysymOf(c.key), c.keysym) << c.key;
    }
}

TEST(X11KeysTest, TheCommandKeyIsControlAndLocksAreNoModifiers)
{
    EXPECT_EQ(X11Connection::modifierMask(kCommandModifier | Qt::ShiftModifier),
              XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    EXPECT_EQ(X11Connection::modifierMask(Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier),
              XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    // Caps Lock and Num Lock (Mod2) held with Ctrl: the command key alone.
    EXPECT_EQ(X11Connection::modifiersOf(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2),
              Qt::KeyboardModifiers(kCommandModifier));
    EXPECT_EQ(X11Connection::modifiersOf(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4),
              Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(X11Connection::modifierKeysyms(Qt::ShiftModifier | kCommandModifier),
              (QList<quint32>{XK_Control_L, XK_Shift_L}));
}

} // namespace
