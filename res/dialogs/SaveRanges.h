// The ranges and presets of the two save settings: the JPEG quality and the JPEG 2000 ratio.
// The quality and ratio dialogs, the save operations and lumatra-cli's options all take them
// from here.
#pragma once

inline constexpr int kMinQuality = 1;
inline constexpr int kMaxQuality = 100;
inline constexpr int kDefaultQuality = 75;

inline constexpr int kMinRatio = 1;
inline constexpr int kMaxRatio = 300;
inline constexpr int kDefaultRatio = 50;
