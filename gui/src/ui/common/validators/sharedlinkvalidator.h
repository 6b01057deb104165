#pragma once

#include "ui/common/validators/validator.h"

// A download or open link with a valid token, or a connect link.
class SharedLinkValidator : public Validator {
    Q_OBJECT

public:
    explicit SharedLinkValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
