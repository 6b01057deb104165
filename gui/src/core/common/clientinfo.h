#pragma once

#include <QString>

// The client's version and revision.
constexpr int kClientVersionMajor = 3;
constexpr int kClientVersionMinor = 0;
constexpr int kClientVersionPatch = 0;
constexpr unsigned clientRevision = 2651;

// "3.0.0".
QString versionString();
// The number in decimal, "dev" for 0.
QString buildString(unsigned number);
// The date and time this program was built, "Mmm d yyyy hh:mm:ss": the time of the last commit
// of its sources, so that a rebuild of the same sources gives the same program.
QString buildTimestamp();
// The revision number of the sources this program was built from (0 when unknown).
unsigned sourceRevision();

// This installation's id, read from (or made and written to) the settings store at start.
struct ClientInfo {
    static inline QString sClientId;
};
