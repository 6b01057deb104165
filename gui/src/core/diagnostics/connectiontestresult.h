#pragma once

#include <QMetaType>
#include <QString>

#include <memory>

namespace connection_test {

// The stages of a connection test, in the order of the window's rows.
enum class Stage : int { Connectivity = 0, ServerInfo, Credentials, Discovery, Ping, Upload, Download, Max };

// The outcome of one stage. A skipped stage counts as passed.
struct Result {
    int stage = 0;
    bool passed = false;
    bool skipped = false;
    QString details;
};

using ResultRef = std::shared_ptr<Result>;

} // namespace connection_test

Q_DECLARE_METATYPE(connection_test::ResultRef)
