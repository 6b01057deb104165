#pragma once

#include "apiclient/SendRate.h"

#include <QChar>
#include <QRegularExpression>
#include <QString>
#include <QValidator>

// Rate texts ("auto", "50 M", "24 Kbps") and duration texts ("30m", "2 h", "7d").
// Rates are in kbit/s; a negative rate means no limit ("auto"). Prefixes are decimal (K = 1000) and the
// bare unit letter B means bit/s.

double bandwidthUnitMultiplier(const QString& unit);
QValidator::State validateBandwidth(const QString& text);
zx::velmorant::SendRate parseBandwidth(const QString& text);

// Mode 1 gives the long display form ("50.0 Mbit/s"); any other mode gives the short form that
// is also valid input ("50.0 M").
QString formatBandwidth(zx::velmorant::SendRate rate, int mode);

// Whole seconds; 0 for text it cannot read. A bare number takes the default unit.
int parseDuration(const QString& text, QChar defaultUnit);

// The duration patterns, shared with DurationValidator (case-insensitive).
const QRegularExpression& durationPattern(bool unitRequired);
