#pragma once

#include "ui/common/validators/validator.h"

// A text of at most mMaxLength UTF-16 units.
class StringLengthValidator : public Validator {
    Q_OBJECT

public:
    explicit StringLengthValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    // -1: no limit.
    int mMaxLength = -1;
};
