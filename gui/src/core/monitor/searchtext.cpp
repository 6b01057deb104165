#include "core/monitor/searchtext.h"

#include <algorithm>

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Case folding maps no ASCII character but A to Z, and those only to a to z.
char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

SearchText::SearchText(const QString& text)
    : mText(text)
{
    if (!text.isEmpty() && isAscii(text)) {
        mAsciiLower = text;
        for (QChar& c : mAsciiLower)
            c = QChar(asciiLower(c.unicode()));
    }
}

bool SearchText::foundIn(QStringView haystack) const
{
    // A non-ASCII character can fold to an ASCII one (the Kelvin sign to k): those go the long way.
    if (mAsciiLower.isNull() || !isAscii(haystack))
        return haystack.contains(mText, Qt::CaseInsensitive);
    const qsizetype length = mAsciiLower.size();
    const QChar* needle = mAsciiLower.constData();
    for (qsizetype from = 0; from + length <= haystack.size(); ++from) {
        qsizetype i = 0;
        while (i < length && asciiLower(haystack[from + i].unicode()) == needle[i].unicode())
            ++i;
        if (i == length)
            return true;
    }
    return false;
}
