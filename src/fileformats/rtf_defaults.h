#pragma once

namespace velmora::rtf {

/// The font size \plain sets, and a reader assumes without \fs: 12 points.
inline constexpr int kDefaultHalfPoints = 24;

} // namespace velmora::rtf
