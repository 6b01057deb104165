#pragma once

#include <QString>
#include <QStringList>

// What a user checks before trusting a server: each certificate's subject and SHA-256
// fingerprint, one line each ("Subject: ...", "SHA-256: AA:BB:..."), in bundle order.
// Empty when the text holds no certificate.
QStringList certificateSummaryLines(const QString& pem);
