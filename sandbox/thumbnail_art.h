#pragma once

#include <cstdint>
#include <string>

constexpr int kThumbnailWidth = 1200;
constexpr int kThumbnailHeight = 900;

// A 1200 by 900 PNG in the listing's colour: a diagonal gradient with rings
// whose centre and spacing depend on `variant`, so each listing looks
// different at a glance.
std::string renderThumbnail(std::uint32_t rgb, int variant);
