#pragma once

#include <QString>

class QWidget;

namespace e2e {

// Saves what the user sees of a window in both theme variants, as build artefacts of a test:
// <folder>/light/NN-name.png and <folder>/dark/NN-name.png, numbered in the order taken. The
// theme shown before returns afterwards. Without a folder nothing is saved.
class ThemeShots {
public:
    explicit ThemeShots(QString folder);

    // False when a picture could not be written.
    bool shoot(QWidget* window, const QString& name);

    const QString& folder() const { return mFolder; }

private:
    QString mFolder;
    int mCount = 0;
};

} // namespace e2e
