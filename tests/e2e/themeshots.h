#pragma once

#include <QString>
#include <QStringList>

class QImage;
class QWidget;

namespace e2e {

// Saves what the user sees of a window in both theme variants, as build artefacts of a test:
// <folder>/light/NN-name.png and <folder>/dark/NN-name.png, numbered in the order taken. The
// theme shown before returns afterwards. Without a folder nothing is saved. Every text of every
// picture is measured: the lowest contrast of each variant, and each text below 4.5:1 (also
// written to <folder>/<variant>/contrast.txt).
class ThemeShots {
public:
    explicit ThemeShots(QString folder);

    // False when a picture could not be written.
    bool shoot(QWidget* window, const QString& name);

    const QString& folder() const { return mFolder; }
    double lowestLight() const { return mLowest[0]; }
    double lowestDark() const { return mLowest[1]; }
    const QStringList& faintTexts() const { return mFaint; }

private:
    void measure(QWidget* window, const QImage& picture, int variant, const QString& file);

    QString mFolder;
    int mCount = 0;
    double mLowest[2] = {21.0, 21.0};
    QStringList mFaint;
};

} // namespace e2e
