/*
 * Checks one file or folder name as it is typed and repairs a pasted one. validate() cuts the text
 * at a line break, refuses slashes and non-printable characters and limits the size; fixup() keeps
 * what follows the last slash and replaces or drops single characters.
 */
#include "ui/common/validators/filenamevalidator.h"

namespace {

// The longest name a file system takes for one folder entry, in bytes of UTF-8.
constexpr qsizetype kMaxNameBytes = 255;

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isSlash(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool isDotName(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// Characters that fixup() turns into an underscore.
bool isReplaced(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('*') || isSlash(c);
}

} // namespace

FileNameValidator::FileNameValidator(QObject* parent)
    : Validator(parent)
{
}

// Never emits accepted: a file name field has no prompt to clear.
QValidator::State FileNameValidator::validate(QString& input, int&) const
{
    // Neither signal is emitted for an empty name.
    if (input.isEmpty())
        return Intermediate;
    if (isDotName(input))
        return rejectInput(Intermediate, QStringLiteral("Invalid name"));
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (isLineBreak(c)) {
            // What follows the break is dropped unjudged: "a", a line break and "b/c" leave "a".
            input.truncate(i);
            break;
        }
        if (isSlash(c) || !c.isPrint())
            return rejectInput(Invalid, QStringLiteral("Invalid character"));
    }
    // Bytes count, not characters: 128 letters of two bytes each make 256 and are rejected.
    if (input.toUtf8().size() > kMaxNameBytes)
        return rejectInput(Intermediate, QStringLiteral("Name may not be longer than %1 bytes").arg(kMaxNameBytes));
    return Acceptable;
}

void FileNameValidator::fixup(QString& input) const
{
    qsizetype lastSlash = -1;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (isSlash(input.at(i)))
            lastSlash = i;
    }
    // Without a slash lastSlash is -1, so the whole text is kept.
    QString name = input.mid(lastSlash + 1);
    if (isDotName(name))
        name.clear();

    QString result;
    bool inReplacedRun = false;
    for (const QChar c : name) {
        if (isLineBreak(c))
            break;
        if (isReplaced(c)) {
            // A run gives one underscore: "a**b" becomes "a_b".
            if (!inReplacedRun)
                result.append(QLatin1Char('_'));
            inReplacedRun = true;
        } else if (c.isPrint()) {
            result.append(c);
            inReplacedRun = false;
        }
    }
    input = result;
}
