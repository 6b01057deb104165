#pragma once

// Troubleshooting switches for new transfers, set in the settings dialog for this run; never stored.
struct TroubleshootingSwitches {
    static inline bool sDisableReads = false;
    static inline bool sDisableWrites = false;
    static inline bool sDisableCheckpoints = false;
};
