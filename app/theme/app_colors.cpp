/*
 * Holds the two palettes as compile-time constants and mixes colours between them. blend walks a
 * table of member pointers and hands each pair of colours to mixArgb, which works on one byte at a
 * time. A new colour therefore needs a place in the struct, in both palettes and in the table.
 */
#include "theme/app_colors.h"

#include <algorithm>
#include <cmath>

namespace quelvar {

namespace {

// Values are matched to fields by position alone, so their order must follow the struct; two
// swapped colours would still compile.
constexpr AppColors kLight{
    false,      0xFFF5F6F9, 0xFFFFFFFF, 0xFFFAFBFC, 0xFF14161C, 0xFF555C6C, 0xFF8A91A1, 0xFFE4E7EE, 0xFFEEF0F5,
    0xFFF26B1D, 0xFFDD5C10, 0xFFFFF1E7, 0xFFA8440A, 0xFF10996A, 0xFFE5F6EE, 0xFF3B6FE0, 0xFFEAF0FD,
    0xFFD6443A, 0xFFFDECEA, 0xFFE9ECF2, 0xFFDADFEA, 0xFFDDE1EA, 0xFFCDD2DD, 0xFFEDEFF4, 0xFFFFFFFF,
    0x29FFFFFF,
};

constexpr AppColors kDark{
    true,       0xFF0E1014, 0xFF161920, 0xFF1B1F27, 0xFFEDEFF4, 0xFFA5ACBB, 0xFF7A8294, 0xFF262A34, 0xFF1E222B,
    0xFFF77A33, 0xFFFF8B4A, 0xFF2A1B12, 0xFFFFA66E, 0xFF2EC88E, 0xFF12271F, 0xFF7AA2FA, 0xFF19243E,
    0xFFF26F65, 0xFF2C1716, 0xFF262A35, 0xFF2D323F, 0xFF2D3240, 0xFF3A4050, 0xFF12151B, 0xFF0E1014,
    0x240E1014,
};

// The colour fields in declaration order, for blending.
constexpr std::uint32_t AppColors::* kRoles[] = {
    &AppColors::background,  &AppColors::surface,     &AppColors::surfaceAlt,   &AppColors::textPrimary,
    &AppColors::textSecondary, &AppColors::textMuted, &AppColors::border,       &AppColors::divider,
    &AppColors::accent,      &AppColors::accentStrong, &AppColors::accentSoft,  &AppColors::accentText,
    &AppColors::success,     &AppColors::successSoft, &AppColors::info,         &AppColors::infoSoft,
    &AppColors::danger,      &AppColors::dangerSoft,  &AppColors::surfaceMuted, &AppColors::chartEmpty,
    &AppColors::chartBar,    &AppColors::toggleOff,   &AppColors::inset,        &AppColors::onInverse,
    &AppColors::badgeOnInverse,
};
// The extra four bytes are isDark with its padding: 25 roles give 25 * 4 + 4 = 104 bytes.
static_assert(sizeof(kRoles) / sizeof(kRoles[0]) * sizeof(std::uint32_t) + sizeof(std::uint32_t) ==
                  sizeof(AppColors),
              "every colour role takes part in blending");

}  // namespace

std::uint32_t mixArgb(std::uint32_t a, std::uint32_t b, float t) {
    // Keeps each mixed channel within 0 to 255, so that it cannot spill into the next one's bits.
    t = std::clamp(t, 0.0f, 1.0f);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Floats let y - x go negative, where unsigned values would wrap round.
        float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        // Rounds to nearest: from 0 to 255 at t = 0.5 gives 127.5, stored as 128.
        out |= std::uint32_t(std::lround(x + (y - x) * t)) << shift;
    }
    return out;
}

const AppColors& AppColors::light() { return kLight; }
const AppColors& AppColors::dark() { return kDark; }

AppColors AppColors::blend(const AppColors& from, const AppColors& to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    AppColors out = to;
    for (auto role : kRoles) out.*role = mixArgb(from.*role, to.*role, t);
    // A flag cannot be mixed, so it switches at once, with exactly 0.5 already taking the value of
    // to.
    out.isDark = t >= 0.5f ? to.isDark : from.isDark;
    return out;
}

}  // namespace quelvar
