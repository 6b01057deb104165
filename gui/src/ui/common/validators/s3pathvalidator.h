#pragma once

#include "ui/common/validators/validator.h"

// An absolute S3 path (or none).
class S3PathValidator : public Validator {
    Q_OBJECT

public:
    explicit S3PathValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
