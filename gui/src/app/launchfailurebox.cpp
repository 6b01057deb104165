/*
 * Builds the box without showing it; the caller owns it, runs it and logs the same text
 * afterwards.
 */
#include "app/launchfailurebox.h"

#include "arch/CrashLogRecords.h"

#include <QMessageBox>

const char kLaunchFailureText[] = "Failed to launch local Velmorant server.";

std::unique_ptr<QMessageBox> makeLaunchFailureBox()
{
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(QStringLiteral("Velmorant"));
    box->setText(QString::fromLatin1(kLaunchFailureText));
    // The log lines are copied here, so later ones do not appear.
    box->setDetailedText(QString::fromStdString(ttyLinesText()));
    box->setStandardButtons(QMessageBox::Abort);
    box->setDefaultButton(QMessageBox::Abort);
    return box;
}
