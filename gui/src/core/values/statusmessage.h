#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>

// What every component reports through its status signals.
struct StatusMessage {
    StatusMessage() = default;
    explicit StatusMessage(const QString& text);
    StatusMessage(const QString& text, const QString& linkText, const QString& linkTarget);

    // The link as rich text, or empty without a link. The link text and target are escaped:
    // both may carry names that came from a server or a user.
    QString linkHtml(const QString& colourName) const;

    QString text;
    QString linkText;
    QString linkTarget;
    bool hasLink = false;
    int displayTimeMs = 0; // 0 or less: the status line's default for the level
    bool hasOwnColour = false;
    QColor colour;
};

Q_DECLARE_METATYPE(StatusMessage)
