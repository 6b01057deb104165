/*
 * Maps a numeric code to a translated name through a fixed table.
 */
#include "core/transfers/bottleneckname.h"

#include <QCoreApplication>

#include <array>

QString bottleneckName(int code)
{
    // The position is the code, so the order must not change: code 3 gives "speed limit". The
    // macro only marks the texts for extraction.
    static constexpr std::array<const char*, 10> kNames = {
        QT_TRANSLATE_NOOP("TransferDetailsWidget", "measuring"),
        QT_TRANSLATE_NOOP("TransferDetailsWidget", "not measured"),
        QT_TRANSLATE_NOOP("TransferDetailsWidget", "full speed"),
        QT_TRANSLATE_NOOP("TransferDetailsWidget", "speed limit"),
        QT_TRANSLATE_NOOP("TransferDetailsWidget", "urgency cap"),
        QT_TRANSLATE_NOOP("TransferDetailsWidget", "queued"),
        QT_TRANSLATE_NOOP("TransferDetailsWidget", "no connection"),
        QT_TRANSLATE_NOOP("TransferDetailsWidget", "reading files"),
        QT_TRANSLATE_NOOP("TransferDetailsWidget", "receiver disk"),
        QT_TRANSLATE_NOOP("TransferDetailsWidget", "this computer"),
    };
    if (code < 0 || code >= int(kNames.size()))
        return {};
    // Translated at each call, so the current language applies; the context must equal the one in
    // the table.
    return QCoreApplication::translate("TransferDetailsWidget", kNames[size_t(code)]);
}
