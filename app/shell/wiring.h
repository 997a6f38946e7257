#pragma once

// What the shell connects between features that do not know each other.
// Each runs once per process; later calls change nothing.

// Gives the Unity workspace the creator's account: the key it hands to the
// SDK, the headers its package requests carry, and the hand-off server
// started whenever the account asks for it.
void connectCreatorToUnity();

// Gives the theme its brightness from the settings (the root rebuilds the
// theme on every settings change).
void connectSettingsToTheme();
