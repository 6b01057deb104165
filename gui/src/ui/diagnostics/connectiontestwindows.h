#pragma once

#include "core/diagnostics/connectiontestui.h"

// The connection test window, for the Location windows that sit below it.
class ConnectionTestWindows : public ConnectionTestUi {
public:
    void runConnectionTest(const Location& location, QWidget* parent) override;
};
