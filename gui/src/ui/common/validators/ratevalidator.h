#pragma once

#include "ui/common/validators/validator.h"

// A rate text as validateBandwidth() reads it.
class RateValidator : public Validator {
    Q_OBJECT

public:
    explicit RateValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
