#pragma once

#include "ui/common/validators/validator.h"

#include <set>

// A Location name: at most 132 characters, no whitespace at either end, not used by another
// Location. Runs of whitespace inside become one no-break space.
class LocationNameValidator : public Validator {
    Q_OBJECT

public:
    explicit LocationNameValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // Names of all Locations; mCurrentName, the one being edited, is never a duplicate.
    std::set<QString> mOtherNames;
    QString mCurrentName;
};
