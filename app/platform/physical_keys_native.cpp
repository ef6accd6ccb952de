// Natively the keyboard is the stand-in's.
#include "platform/physical_keys.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

struct PhysicalKeyWatch::State {};

PhysicalKeyWatch::PhysicalKeyWatch() = default;
PhysicalKeyWatch::~PhysicalKeyWatch() = default;

bool PhysicalKeyWatch::stillHeld(int vk) const { return standin::desktop().physicallyDown[vk & 0xff]; }

}  // namespace quelvar::platform
