#pragma once

#include "ui/common/validators/validator.h"

// A TCP or UDP port from mMinimum to 65535, and optionally 0. Anything else stays in the field
// as typed and is rejected with the reason.
class PortValidator : public Validator {
    Q_OBJECT

public:
    explicit PortValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    int mMinimum = 1;
    bool mAllowZero = false;
};
