/*
 * Builds the name-to-text map on the first call and returns that same map afterwards; a repeated
 * name keeps its last text.
 */
#include "core/common/clientlicenses.h"

#include "core/common/clientlicensetexts.h"

const QMap<QString, QString>& clientLicenses()
{
    static const QMap<QString, QString> licences = [] {
        QMap<QString, QString> map;
        for (int i = 0; i < kClientLicenseTextCount; ++i)
            map.insert(QString::fromUtf8(kClientLicenseTexts[i].name), QString::fromUtf8(kClientLicenseTexts[i].text));
        return map;
    }();
    return licences;
}
