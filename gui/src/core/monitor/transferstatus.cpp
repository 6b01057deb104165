/*
 * Turns the server's status texts into status values, and those into the names and colours shown
 * to the user. effectiveStatus folds in what the plain status does not tell, a cancellation found
 * in the error message or an unreachable destination, and statusName builds on it. The colour
 * functions take the status as given, so a caller that wants the colour of a cancelled or
 * unreachable transfer must pass the result of effectiveStatus. The remaining helpers format queue
 * positions, transports, paths, times and tokens.
 */
#include "core/monitor/transferstatus.h"

#include "widgets/theme/themecolors.h"

#include <QCoreApplication>

#include <cctype>
#include <unordered_map>

// Searched for inside error messages by statusWithCancellation, so a change of wording here would
// make cancelled transfers show as errors.
const char* const cancellationMessage = "Transfer was cancelled by the client.";

namespace {

const std::unordered_map<std::string, monitor::Status>& statusTable()
{
    // Keys match exactly, case included, so "Complete" ends up as Unknown. DestinationUnreachable
    // has no key because effectiveStatus derives it.
    static const std::unordered_map<std::string, monitor::Status> table = {
        {"complete", monitor::Complete},    {"error", monitor::Error},
        {"sending", monitor::Sending},      {"stalled", monitor::Stalled},
        {"waiting", monitor::Waiting},      {"held", monitor::Held},
        {"suspended", monitor::Suspended},  {"pending", monitor::Pending},
        {"resuming", monitor::Resuming},    {"not responding", monitor::NotResponding},
        {"receiving", monitor::Receiving},  {"canceled", monitor::Canceled},
        {"unknown", monitor::Unknown},
    };
    return table;
}

// The states that an unreachable destination overrides, Sending and Receiving among them.
// Finished, stalled, resuming and not responding transfers keep their own status.
bool isPausedState(uint32_t status)
{
    switch (status) {
    case monitor::Sending:
    case monitor::Waiting:
    case monitor::Held:
    case monitor::Suspended:
    case monitor::Pending:
    case monitor::Receiving:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace monitor {

Status statusFromString(const std::string& text)
{
    const auto& table = statusTable();
    const auto it = table.find(text);
    return it == table.end() ? Unknown : it->second;
}

} // namespace monitor

uint32_t statusWithCancellation(uint32_t status, const std::string& errorMessage)
{
    if (status == monitor::Error && errorMessage.find(cancellationMessage) != std::string::npos)
        return monitor::Canceled;
    return status;
}

uint32_t effectiveStatus(uint32_t status, const std::string& errorMessage, bool unreachable)
{
    status = statusWithCancellation(status, errorMessage);
    // Canceled is not among the accepted states, so a cancelled transfer stays cancelled even when
    // its destination is unreachable.
    if (unreachable && isPausedState(status))
        return monitor::DestinationUnreachable;
    return status;
}

std::string statusName(uint32_t status, const std::string& errorMessage, bool unreachable)
{
    // Indexed by the status value, so the order must match the enum, and a new status needs its
    // name at the same place. Entries 2 and 11 read alike on purpose of display: sending and
    // receiving are both "in progress".
    static const char* const names[] = {
        "complete", "error",          "in progress",    "stalled",
        "waiting",  "held by receiver", "suspended",    "pending",
        "resuming", "not responding", "destination unreachable", "in progress",
        "canceled", "unknown",
    };
    const uint32_t s = effectiveStatus(status, errorMessage, unreachable);
    // The bound keeps a number beyond the enum from reading past the end of the array.
    return s <= monitor::Unknown ? names[s] : "unknown";
}

QColor statusColour(uint32_t status)
{
    switch (status) {
    case monitor::Complete:
        return AppTheme::color(AppTheme::currentVariant == AppTheme::Light ? "status_ok" : "transfer_complete");
    case monitor::Error:
        return AppTheme::color("transfer_error");
    case monitor::Sending:
    case monitor::Receiving:
        return AppTheme::color("transfer_active");
    case monitor::Resuming:
        return AppTheme::color("transfer_resuming");
    case monitor::NotResponding:
    case monitor::DestinationUnreachable:
        return AppTheme::color("transfer_unresponsive");
    case monitor::Stalled:
    case monitor::Waiting:
    case monitor::Held:
    case monitor::Suspended:
    case monitor::Pending:
    case monitor::Canceled:
        return AppTheme::color("transfer_idle");
    default:
        return AppTheme::color("status_unknown");
    }
}

QColor progressColour(uint32_t status)
{
    // Differs from statusColour only for complete transfers, which there take another colour in
    // the light theme.
    return status == monitor::Complete ? AppTheme::color("transfer_complete") : statusColour(status);
}

std::array<QColor, 3> statusPillColours(uint32_t status)
{
    // Holds for every status the switch does not name, such as waiting, stalled, canceled or an
    // unknown number.
    const char* group = "idle";
    switch (status) {
    case monitor::Complete:
        group = "complete";
        break;
    case monitor::Error:
    case monitor::NotResponding:
    case monitor::DestinationUnreachable:
        group = "error";
        break;
    case monitor::Sending:
    case monitor::Resuming:
    case monitor::Receiving:
        group = "active";
        break;
    default:
        break;
    }
    // Forms the theme keys: Error gives "pill_error_bg", "pill_error_fg" and "pill_error_border",
    // returned in that order.
    const std::string base = std::string("pill_") + group;
    return {AppTheme::color((base + "_bg").c_str()), AppTheme::color((base + "_fg").c_str()),
            AppTheme::color((base + "_border").c_str())};
}

QString queuePositionText(int32_t position)
{
    if (position == 0)
        return {};
    // The context is named by hand because a free function has no tr() of its own.
    return QCoreApplication::translate("TransfersMonitor", "number %1 in the queue")
        .arg(static_cast<uint32_t>(position));
}

const std::vector<std::string>& urgencyNames()
{
    static const std::vector<std::string> names = {"critical", "high", "medium", "low", "idle"};
    return names;
}

std::string transportFromCongestionControl(const std::string& congestionControl)
{
    if (congestionControl == "tcp")
        return "tcp";
    if (congestionControl == "bbr" || congestionControl == "cubic" || congestionControl == "auto")
        return "udp";
    return {};
}

std::string connectionPathName(const std::string& connectionPath)
{
    if (connectionPath == "direct")
        return "Direct";
    if (connectionPath == "reverse")
        return "Reverse dial";
    if (connectionPath == "relay")
        return "Relayed";
    return "-";
}

std::string upperCaseOrDash(const std::string& text)
{
    if (text.empty())
        return "-";
    std::string upper = text;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

QDateTime microsToDateTime(uint64_t micros)
{
    // An unset time becomes an invalid QDateTime rather than a date near 1970. Otherwise the
    // division drops fractions of a millisecond: 1999 gives 1.
    if (micros == kUnsetTime)
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(micros / 1000));
}

QString shortenedToken(const std::string& token)
{
    if (token.empty())
        return {};
    // Tokens of up to 8 characters show none of their text, since four would give away half or
    // more. A token "abcdefghi" of 9 gives "token ...fghi".
    const size_t keep = token.size() > 8 ? 4 : 0;
    return QStringLiteral("token ...") + QString::fromStdString(token.substr(token.size() - keep));
}
