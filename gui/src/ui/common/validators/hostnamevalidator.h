#pragma once

#include "ui/common/validators/namevalidator.h"

// A server's host name or IPv4 address: a name as NameValidator has it, in ASCII, without a port
// (the port has its own field) and without a path.
class HostNameValidator : public NameValidator {
    Q_OBJECT

public:
    explicit HostNameValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
