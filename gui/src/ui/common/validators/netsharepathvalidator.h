#pragma once

#include "ui/common/validators/validator.h"

// A network-share path: two backslashes, a host, a backslash and a share name.
class NetSharePathValidator : public Validator {
    Q_OBJECT

public:
    explicit NetSharePathValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
