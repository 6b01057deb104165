#pragma once

#include "ui/common/validators/validator.h"

namespace zx::velmorant {
struct SandboxMapping;
}

// A sandbox root name: ASCII letters, digits, "_" and "-", not yet a root of mMapping.
class SandboxNameValidator : public Validator {
    Q_OBJECT

public:
    explicit SandboxNameValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    // The user's current mapping, not owned; null checks no duplicates.
    const zx::velmorant::SandboxMapping* mMapping = nullptr;
};
