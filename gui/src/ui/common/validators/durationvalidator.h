#pragma once

#include "ui/common/validators/validator.h"

// A duration such as "30m", "2 h" or "7d", as parseDuration() reads it.
class DurationValidator : public Validator {
    Q_OBJECT

public:
    explicit DurationValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    bool mUnitRequired = false;
};
