/*
 * Declares a validator that leaves parsing and range to an inner QIntValidator.
 */
#pragma once

#include "ui/common/validators/validator.h"

class QIntValidator;

// A whole number from 0 to 2147483647.
class IntValidator : public Validator {
    Q_OBJECT

public:
    explicit IntValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

private:
    // Must stay declared before mBottom and mTop, whose initialisers read it.
    QIntValidator* mInner;
    int mBottom;
    int mTop;
};
