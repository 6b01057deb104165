#pragma once

#include <memory>

class QMessageBox;

// The box shown when the embedded server could not be started: the recent log lines as its
// details and a single Abort button.
std::unique_ptr<QMessageBox> makeLaunchFailureBox();

extern const char kLaunchFailureText[];
