/*
 * Reads and writes the rate and duration texts a user types, using regular expressions that are
 * built once and kept. validateBandwidth() judges a text while it is being typed and
 * parseBandwidth() turns it into kbit/s; both try the bare-bit pattern before the prefixed one, so
 * they agree on the unit. formatBandwidth() goes the other way, from a rate to a text. Durations
 * take a separate path through durationPattern() and parseDuration().
 */
#include "core/values/texts/ratetext.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

const QStringList& unlimitedKeywords()
{
    static const QStringList keywords = {QStringLiteral("auto"), QStringLiteral("off"),
                                         QStringLiteral("no"), QStringLiteral("-1"),
                                         QStringLiteral("-1.0")};
    return keywords;
}

QRegularExpression caseInsensitive(const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

const QRegularExpression& unlimitedPattern()
{
    static const QRegularExpression pattern = caseInsensitive(R"(^\s*(?:auto|off|no|-1|-1\.0*)\s*$)");
    return pattern;
}

const QRegularExpression& baseUnitPattern()
{
    static const QRegularExpression pattern =
        caseInsensitive(R"(^\s*([0-9]*\.?[0-9]*)\s*(B)(?:p|$)(?:s|$)$)");
    return pattern;
}

const QRegularExpression& prefixedUnitPattern()
{
    static const QRegularExpression pattern =
        caseInsensitive(R"(^\s*([0-9]*\.?[0-9]*)\s*(?:([KMGT])|$)?(?:b|$)(?:p|$)(?:s|$)$)");
    return pattern;
}

// Rates below 24 Kbit/s (3000 bytes per second) are too slow to be useful.
QValidator::State rateState(const QRegularExpressionMatch& match)
{
    // 24 K gives 24 * 1000 * 0.125 = 3000 bytes per second, just acceptable; 23 K gives 2875. Too
    // slow is Intermediate and not Invalid, so that typing can go on.
    const double bytesPerSecond =
        match.captured(1).toDouble() * bandwidthUnitMultiplier(match.captured(2)) / 1000.0 * 1000.0 * 0.125;
    return bytesPerSecond >= 3000.0 ? QValidator::Acceptable : QValidator::Intermediate;
}

// The first character of a unit text; one outside Latin-1 counts as no letter.
char32_t firstLatinLetter(const QString& unit)
{
    const char32_t first = unit.at(0).unicode();
    return first <= 0xff ? first : 0;
}

} // namespace

// Only the first letter counts, in either case. No unit means M; any other letter, B included,
// means 1.
double bandwidthUnitMultiplier(const QString& unit)
{
    if (unit.isEmpty())
        return 1e6;
    switch (QChar::toUpper(firstLatinLetter(unit))) {
    case 'K':
        return 1e3;
    case 'M':
        return 1e6;
    case 'G':
        return 1e9;
    case 'T':
        return 1e12;
    default:
        return 1.0;
    }
}

QValidator::State validateBandwidth(const QString& text)
{
    const QString lower = text.toLower();
    // Typing has to pass through "a" and "au" to reach "auto", so the beginning of a keyword is
    // Intermediate, and so is an empty text.
    for (const QString& keyword : unlimitedKeywords()) {
        if (lower == keyword)
            return QValidator::Acceptable;
        if (keyword.startsWith(lower))
            return QValidator::Intermediate;
    }
    // This pattern has to come first: the prefixed one also matches "50 b", but with an empty
    // prefix, which would count as M.
    const QRegularExpressionMatch baseMatch = baseUnitPattern().match(text);
    if (baseMatch.hasMatch() && !baseMatch.captured(1).isEmpty())
        return rateState(baseMatch);
    const QRegularExpressionMatch prefixedMatch = prefixedUnitPattern().match(text);
    if (prefixedMatch.hasMatch() && !prefixedMatch.captured(1).isEmpty())
        return rateState(prefixedMatch);
    return QValidator::Invalid;
}

zx::velmorant::SendRate parseBandwidth(const QString& text)
{
    using zx::velmorant::SendRate;
    if (unlimitedPattern().match(text).hasMatch())
        return SendRate(-1.0);
    QRegularExpressionMatch match = baseUnitPattern().match(text);
    if (!match.hasMatch())
        match = prefixedUnitPattern().match(text);
    if (!match.hasMatch() || match.captured(1).isEmpty())
        return SendRate(0.0);
    // "50 M" gives 50 * 1e6 / 1000 = 50000 kbit/s.
    return SendRate(match.captured(1).toDouble() * bandwidthUnitMultiplier(match.captured(2)) / 1000.0);
}

QString formatBandwidth(zx::velmorant::SendRate rate, int mode)
{
    static const char* const longUnits[] = {"bit/s", "Kbit/s", "Mbit/s", "Gbit/s", "Tbit/s"};
    static const char* const shortUnits[] = {"B", "K", "M", "G", "T"};
    if (rate.value < 0)
        return QStringLiteral("auto");
    const double bitsPerSecond = rate.value * 1000.0 * 0.125 * 8.0;
    const double power = std::log(bitsPerSecond) / std::log(1000.0);
    // The first power of 1000 above the rate picks the unit: 50000 kbit/s is 5e7 bit/s, power
    // 2.57, so index 2 and "50.0 M". A zero rate has power minus infinity and gives "0.0 B". Index
    // 4 stays for rates beyond the loop, however large.
    int index = 4;
    for (int k = 0; k < 4; ++k) {
        if (power < k + 1) {
            index = k;
            break;
        }
    }
    const double scaled = bitsPerSecond / std::pow(1000.0, index);
    const char* unit = mode == 1 ? longUnits[index] : shortUnits[index];
    return QStringLiteral("%1 %2").arg(scaled, 0, 'f', 1).arg(QLatin1String(unit));
}

const QRegularExpression& durationPattern(bool unitRequired)
{
    static const QRegularExpression optionalUnit = caseInsensitive(R"(^([0-9]+\.?[0-9]*)\s*([mhdw]?)$)");
    static const QRegularExpression requiredUnit = caseInsensitive(R"(^([0-9]+\.?[0-9]*)\s*([mhdw])$)");
    return unitRequired ? requiredUnit : optionalUnit;
}

int parseDuration(const QString& text, QChar defaultUnit)
{
    // Without a match the captures are empty and the count is 0, hence 0 seconds. "1.5h" gives 1.5
    // * 3600 = 5400.
    const QRegularExpressionMatch match = durationPattern(false).match(text.trimmed());
    const double count = match.captured(1).toDouble();
    const QString unitText = match.captured(2);
    // The default unit is compared as given, so it must be lower case: 'M' would fall through to
    // days.
    const char32_t unit =
        unitText.isEmpty() ? defaultUnit.unicode() : QChar::toLower(firstLatinLetter(unitText));
    double seconds = 0;
    switch (unit) {
    case 'm':
        seconds = count * 60.0;
        break;
    case 'h':
        seconds = count * 3600.0;
        break;
    case 'w':
        seconds = count * 604800.0;
        break;
    default:
        seconds = count * 86400.0;
        break;
    }
    // Converting a double outside the int range is undefined: clamp (huge digit strings and
    // spans beyond about 68 years land here).
    if (std::isnan(seconds))
        return 0;
    if (seconds >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(seconds);
}
