#pragma once

#include "ui/common/validators/validator.h"

// A list of extension patterns such as "*.png, *.jpg" (or none).
class CommaSeparatedExtensionsValidator : public Validator {
    Q_OBJECT

public:
    explicit CommaSeparatedExtensionsValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
