#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace monitor {

// Transfer states as the servers report them; 10 exists only on the client.
enum Status : uint32_t {
    Complete = 0,
    Error = 1,
    Sending = 2,
    Stalled = 3,
    Waiting = 4,
    Held = 5,
    Suspended = 6,
    Pending = 7,
    Resuming = 8,
    NotResponding = 9,
    DestinationUnreachable = 10,
    Receiving = 11,
    Canceled = 12,
    Unknown = 13,
};

// The server's text for a state, matched exactly; 13 for anything else.
Status statusFromString(const std::string& text);

} // namespace monitor

// Failure message of a cancel command; an error carrying it is shown as canceled.
extern const char* const cancellationMessage;

uint32_t statusWithCancellation(uint32_t status, const std::string& errorMessage);
uint32_t effectiveStatus(uint32_t status, const std::string& errorMessage, bool unreachable);
std::string statusName(uint32_t status, const std::string& errorMessage, bool unreachable);
QColor statusColour(uint32_t status);
QColor progressColour(uint32_t status);
// Background, text and border of a status's count pill.
std::array<QColor, 3> statusPillColours(uint32_t status);
QString queuePositionText(int32_t position);
const std::vector<std::string>& urgencyNames();
std::string transportFromCongestionControl(const std::string& congestionControl);
std::string connectionPathName(const std::string& connectionPath);
std::string upperCaseOrDash(const std::string& text);

// All 64 bits set mark an unset time.
constexpr uint64_t kUnsetTime = UINT64_MAX;
QDateTime microsToDateTime(uint64_t micros);

// A token never shown whole: "token ...", then its last four characters.
QString shortenedToken(const std::string& token);
