#pragma once

// The settings dialog's three troubleshooting switches ("Disable reads", "Disable writes",
// "Disable checkpoints"): process-wide, false at start and never saved. Transfer starts copy
// them when they are filled, so a later change leaves a filled start alone.
struct TroubleshootingSwitches {
    bool disableReads = false;
    bool disableWrites = false;
    bool disableCheckpoints = false;
};

TroubleshootingSwitches troubleshootingSwitches();
void setTroubleshootingSwitches(const TroubleshootingSwitches& switches);
