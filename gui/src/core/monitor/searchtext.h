#pragma once

#include <QString>
#include <QStringView>

// A search text looked for in display texts, case-insensitively, with exactly the answers of
// QString::contains(text, Qt::CaseInsensitive). The filters ask it for every row, so ASCII texts
// (addresses, most names) skip Unicode case folding.
class SearchText {
public:
    explicit SearchText(const QString& text = QString());

    const QString& text() const { return mText; }
    bool isEmpty() const { return mText.isEmpty(); }
    bool foundIn(QStringView haystack) const;

private:
    QString mText;
    // The text in lower case when it is all ASCII; null otherwise.
    QString mAsciiLower;
};
