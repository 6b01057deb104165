#pragma once

#include "ui/common/validators/validator.h"

// Any text but the empty one.
class NonEmptyValidator : public Validator {
    Q_OBJECT

public:
    explicit NonEmptyValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
