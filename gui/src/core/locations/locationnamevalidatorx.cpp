/*
 * Judges a Location name while it is typed. A doubtful name stays Intermediate and a signal names
 * the reason, while an accepted one is normalised in place.
 */
#include "core/locations/locationnamevalidatorx.h"

#include <QRegularExpression>

LocationNameValidatorX::LocationNameValidatorX(QObject* parent)
    : QValidator(parent)
{
}

LocationNameValidatorX::LocationNameValidatorX(std::set<QString> namesInUse, QString ownName, QObject* parent)
    : QValidator(parent)
    , mNamesInUse(std::move(namesInUse))
    , mOwnName(std::move(ownName))
{
}

LocationNameValidatorX::~LocationNameValidatorX() = default;

QValidator::State LocationNameValidatorX::validate(QString& input, int& position) const
{
    if (input.isEmpty()) {
        emit empty();
        return Intermediate;
    }
    if (input.front().isSpace())
        return Invalid;
    if (input.back().isSpace()) {
        emit trailingSpace();
        return Intermediate;
    }
    // The Location's own name is exempt, so saving it unrenamed is no collision.
    if (input != mOwnName && mNamesInUse.count(input)) {
        emit collision();
        return Intermediate;
    }
    // Shrinking a run moves the cursor too: three spaces becoming one turn size 5 into 3, so
    // position drops by 2.
    const qsizetype before = input.size();
    fixup(input);
    position += int(input.size() - before);
    return Acceptable;
}

void LocationNameValidatorX::fixup(QString& input) const
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    input = input.split(whiteSpace, Qt::KeepEmptyParts).join(QChar(0x00A0));
}
