#pragma once

// Gives the Unity workspace the creator's account: the key it hands to the
// SDK, the headers its package requests carry, and the hand-off server
// started whenever the account asks for it. Once per process; later calls
// change nothing.
void connectCreatorToUnity();
