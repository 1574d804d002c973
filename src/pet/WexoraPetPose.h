#pragma once

#include <QtCore/QString>

#include <array>
#include <optional>
#include <string_view>

namespace wexora {

// The pet's poses; stored and read as their names. The order is the sprite sheet's row order.
enum class WexoraPetPose { idle, happy, sad, angry, thinking, surprised, protect, sleepy };

inline constexpr std::array<WexoraPetPose, 8> kAllPetPoses{
    WexoraPetPose::idle,     WexoraPetPose::happy,     WexoraPetPose::sad,     WexoraPetPose::angry,
    WexoraPetPose::thinking, WexoraPetPose::surprised, WexoraPetPose::protect, WexoraPetPose::sleepy};

constexpr std::string_view petPoseName(WexoraPetPose pose)
{
    switch (pose) {
    case WexoraPetPose::idle:
        return "idle";
    case WexoraPetPose::happy:
        return "happy";
    case WexoraPetPose::sad:
        return "sad";
    case WexoraPetPose::angry:
        return "angry";
    case WexoraPetPose::thinking:
        return "thinking";
    case WexoraPetPose::surprised:
        return "surprised";
    case WexoraPetPose::protect:
        return "protect";
    case WexoraPetPose::sleepy:
        return "sleepy";
    }
    return {};
}

// None for a string that names no pose.
inline std::optional<WexoraPetPose> petPoseFromName(QStringView name)
{
    for (const WexoraPetPose pose : kAllPetPoses) {
        const std::string_view known = petPoseName(pose);
        if (name == QLatin1StringView(known.data(), qsizetype(known.size())))
            return pose;
    }
    return std::nullopt;
}

} // namespace wexora
