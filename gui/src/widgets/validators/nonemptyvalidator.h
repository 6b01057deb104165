#pragma once

#include "widgets/validators/validator.h"

// Any text but the empty one.
class NonEmptyValidator : public Validator {
    Q_OBJECT

public:
    explicit NonEmptyValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
