#pragma once

#include <QString>
#include <QValidator>

#include <set>

// A Location name: no leading white space; reports an empty name, a trailing white space and a
// name another Location uses; white-space runs become one no-break space.
class LocationNameValidatorX : public QValidator {
    Q_OBJECT
public:
    explicit LocationNameValidatorX(QObject* parent = nullptr);
    LocationNameValidatorX(std::set<QString> namesInUse, QString ownName, QObject* parent = nullptr);
    ~LocationNameValidatorX() override;

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;

signals:
    void collision() const;
    void empty() const;
    void trailingSpace() const;

private:
    std::set<QString> mNamesInUse;
    QString mOwnName;
};
