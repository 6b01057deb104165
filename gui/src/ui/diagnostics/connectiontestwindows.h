#pragma once

#include "core/diagnostics/connectiontestui.h"

// The connection test and console windows, for the Location windows that sit below them.
class ConnectionTestWindows : public ConnectionTestUi {
public:
    void runConnectionTest(const Location& location, QWidget* parent) override;
    void openConnectionConsole(const Location& location, QWidget* parent) override;
};
