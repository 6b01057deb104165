/*
 * Copies the history between settings and memory as an array of small maps, without interpreting
 * the values.
 */
#include "placeholders/transfersmonitor.h"

#include <QSettings>

std::shared_ptr<TransfersMonitor> TransfersMonitor::sSingleton;

void TransfersMonitor::loadHistory(QSettings& settings)
{
    // Clearing first makes a repeated load replace the list instead of doubling it.
    mHistory.clear();
    const int size = settings.beginReadArray("history");
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        QVariantMap entry;
        for (const char* key : {"id", "sendId", "recvId"})
            entry.insert(key, settings.value(key));
        mHistory.append(entry);
    }
    settings.endArray();
}

void TransfersMonitor::saveHistory(QSettings& settings) const
{
    // Passing the size writes it even when it is 0, so entries left from a longer list are not
    // read back.
    settings.beginWriteArray("history", int(mHistory.size()));
    for (int i = 0; i < mHistory.size(); ++i) {
        settings.setArrayIndex(i);
        for (auto it = mHistory[i].begin(); it != mHistory[i].end(); ++it)
            settings.setValue(it.key(), it.value());
    }
    settings.endArray();
}
