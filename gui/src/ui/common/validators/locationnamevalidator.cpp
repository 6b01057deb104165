/*
 * Checks a Location name in steps that build on each other, then normalises its inner whitespace.
 * The cursor position decides how much trailing whitespace is cut, and it is moved along when the
 * text shrinks.
 */
#include "ui/common/validators/locationnamevalidator.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int kMaxLocationNameLength = 132;

// Whitespace behind the cursor at the end of the text goes; whitespace that ends at the
// cursor stays, because the user has just typed it.
void cutTrailingSpaceBehindCursor(QString& input, int cursor)
{
    // For "ab" and two spaces, a cursor at 3 keeps one space and a cursor at 1 keeps none.
    const qsizetype keepAtLeast = std::clamp<qsizetype>(cursor, 0, input.size());
    qsizetype end = input.size();
    while (end > keepAtLeast && input.at(end - 1).isSpace())
        --end;
    input.truncate(end);
}

} // namespace

LocationNameValidator::LocationNameValidator(QObject* parent)
    : Validator(parent)
{
}

QValidator::State LocationNameValidator::validate(QString& input, int& pos) const
{
    if (input.isEmpty())
        return requiredFieldState();
    if (input.size() > kMaxLocationNameLength)
        return rejectInput(Intermediate,
                           QStringLiteral("Location name may not be longer than %1 characters").arg(kMaxLocationNameLength));
    if (input.front().isSpace())
        return rejectInput(Invalid, QStringLiteral("Location name may not start with whitespace"));
    // The first character is known not to be whitespace here, so the cut leaves at least one
    // character and back() is valid.
    cutTrailingSpaceBehindCursor(input, pos);
    if (input.back().isSpace())
        return rejectInput(Intermediate, QStringLiteral("Location name may not end with whitespace"));
    if (input != mCurrentName && mOtherNames.count(input) > 0)
        return rejectInput(Intermediate, QStringLiteral("Another Location is using this name"));
    const qsizetype lengthBefore = input.size();
    fixup(input);
    // Two spaces in "a  b" become one character, so a cursor at 4 moves to 3.
    pos += static_cast<int>(input.size() - lengthBefore);
    return acceptInput();
}

void LocationNameValidator::fixup(QString& input) const
{
    // Each run becomes exactly one character, so the text can shrink but not grow.
    static const QRegularExpression whitespaceRun(QStringLiteral("\\s+"));
    input = input.split(whitespaceRun).join(QChar(0x00a0));
}
