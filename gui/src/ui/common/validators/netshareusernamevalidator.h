#pragma once

#include "ui/common/validators/validator.h"

// A network-share account written as domain\user.
class NetshareUsernameValidator : public Validator {
    Q_OBJECT

public:
    explicit NetshareUsernameValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
