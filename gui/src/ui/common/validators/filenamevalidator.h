#pragma once

#include "ui/common/validators/validator.h"

// One name of a file or folder, without a path. Line breaks cut the name; slashes and
// non-printable characters are refused; fixup() repairs a pasted path or name.
class FileNameValidator : public Validator {
    Q_OBJECT

public:
    explicit FileNameValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};
