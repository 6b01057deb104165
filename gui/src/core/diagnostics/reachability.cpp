/*
 * Looks up the tested server among this machine's receiver registrations and words the result
 * twice, as HTML for the report and as plain text for the details. There are three outcomes: no
 * registration, one that is established, and one that is configured but not established.
 */
#include "core/diagnostics/reachability.h"

#include <QObject>

#include <vector>

namespace {

// The first registration whose address is the key: elements of an array or members of an object.
const qv::JsonNode* findRegistration(const qv::JsonNode* receiver, const QString& key)
{
    // A null receiver and a receiver without "registrations" both end as "not found", which the
    // caller reports as no registration.
    const qv::JsonNode* registrations = receiver ? receiver->childByKey("registrations") : nullptr;
    if (!registrations)
        return nullptr;
    // Collects array elements and object members into one list, so a single loop serves both
    // layouts. The pointers refer into the receiver's tree and stay usable only as long as it
    // does.
    std::vector<const qv::JsonNode*> entries(registrations->sequence().begin(), registrations->sequence().end());
    for (const auto& member : registrations->mapping())
        entries.push_back(member.second);
    for (const qv::JsonNode* entry : entries) {
        std::string address;
        if (entry->get("address", address) && QString::fromStdString(address) == key)
            return entry;
    }
    return nullptr;
}

} // namespace

Reachability reachabilityOf(const qv::JsonNode* receiver, const QString& key, const QString& name,
                            const std::string& address)
{
    Reachability outcome;
    // The escaped name goes into report, which is HTML. The details texts take the raw name, since
    // they are not built as markup.
    const QString shownName = name.toHtmlEscaped();
    const qv::JsonNode* registration = findRegistration(receiver, key);
    if (!registration) {
        // Passing both values to one arg call fills the places in a single pass, so a name that
        // contains "%2" is not itself replaced by the address.
        outcome.report = QStringLiteral("No registration with %1. Transfers from it will be sent directly to %2, which "
                                        "requires that address to be routable from there.<br>")
                             .arg(shownName, QString::fromStdString(address).toHtmlEscaped());
        outcome.details = QObject::tr("No registration with %1; transfers from it will be dialled directly.").arg(name);
        return outcome;
    }
    // Starts as false, so an entry without a readable "registered" value counts as not
    // established.
    bool registered = false;
    registration->get("registered", registered);
    if (registered) {
        outcome.report = QStringLiteral("This machine holds a registration with %1, so it can be reached from there "
                                        "even behind a NAT.<br>")
                             .arg(shownName);
        outcome.details = QObject::tr("Reachable from %1 by reverse dial.").arg(name);
    } else {
        outcome.report = QStringLiteral("A registration with %1 is configured but not currently established. It "
                                        "retries in the background.<br>")
                             .arg(shownName);
        outcome.details = QObject::tr("Registration with %1 is not established yet; transfers from it will only work "
                                      "if it can reach this machine directly.")
                              .arg(name);
    }
    return outcome;
}
