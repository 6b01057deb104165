#pragma once

#include "ui/common/validators/validator.h"

// A list of folder, path and extension patterns such as "*/folder, *.png" (or none).
class CommaSeparatedPathAndExtensionsValidator : public Validator {
    Q_OBJECT

public:
    explicit CommaSeparatedPathAndExtensionsValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
};
