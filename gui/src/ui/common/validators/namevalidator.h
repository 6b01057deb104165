#pragma once

#include "ui/common/validators/validator.h"

// A name of at most 253 characters that neither begins nor ends with whitespace.
class NameValidator : public Validator {
    Q_OBJECT

public:
    explicit NameValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
