#pragma once

// What the About page says of the product and its maker, in one place. The maker's
// address, town and copyright line are placeholders until the real ones are chosen; the
// address lies under the reserved ".example" domain, so it can never reach a real site.
namespace qel::about
{
inline constexpr const char* rowLabels[] = { "Version", "Built", "Made In", "Website" };

inline constexpr const char* websiteAddress = "https://qel-chords.example/";
inline constexpr const char* websiteText = "qel-chords.example";
inline constexpr const char* makerTown = "Exampleton";
inline constexpr const char* copyrightLine = "\xc2\xa9 2026 The Qel Chords project";
} // namespace qel::about
