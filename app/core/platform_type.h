#pragma once

// Target platforms of an avatar, shared by the creator's listings and the
// buyer's upload. The index is what the service and the avatar record
// carry, so the values are fixed.
enum class PlatformType { PC = 0, Android = 1, Multiplatform = 2 };
