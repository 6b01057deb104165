#pragma once

#include "ui/common/validators/validator.h"

#include <QRegularExpression>

#include <set>

// An e-mail address that no one else uses yet. The field is trimmed and lower-cased as typed.
class EmailValidator : public Validator {
    Q_OBJECT

public:
    explicit EmailValidator(QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // Addresses in use elsewhere; mCurrentEmail, the one being edited, is never a duplicate.
    std::set<QString> mOtherEmails;
    QString mCurrentEmail;

private:
    QRegularExpression mPattern;
};
